#pragma once

#include <QWidget>

// The content of the pairing window. For now it shows a short text only.
class PairingView : public QWidget {
    Q_OBJECT

public:
    explicit PairingView(QWidget* parent = nullptr);
};
