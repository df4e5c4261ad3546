#pragma once

#include <QWidget>

// The content of the menu-bar extra's panel. For now it shows a short text only.
class MenuBarView : public QWidget {
    Q_OBJECT

public:
    explicit MenuBarView(QWidget* parent = nullptr);
};
