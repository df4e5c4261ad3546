/*
 * Hands the whole run to ui::Application, with MarluneMacApp as the application type.
 */
#include "app/MarluneMacApp.h"

#include "ui/Application.h"

int main(int argc, char** argv)
{
    return ui::Application::main<MarluneMacApp>(argc, argv);
}
