/*
 * Routes every modal show through the test driver when one is installed, otherwise through
 * QDialog::exec.
 */
#include "ui/modal.h"

namespace ui {

namespace {
ModalDriver g_driver;
}

void setModalDriver(ModalDriver driver)
{
    g_driver = std::move(driver);
}

int showModal(QDialog *dialog)
{
    if (g_driver)
        return g_driver(dialog);
    return dialog->exec();
}

} // namespace ui
