#pragma once

#include <QDialog>
#include <functional>

namespace ui {

// Every modal show goes through here. A test installs a driver that acts on
// the dialog (and returns its result) instead of a nested event loop.
using ModalDriver = std::function<int(QDialog *)>;
void setModalDriver(ModalDriver driver); // empty: QDialog::exec again
int showModal(QDialog *dialog);

// Creates a screen, keeps it in its global reference while it is shown
// modally, then destroys it and clears the reference.
template<typename T, typename... Args> int openModal(T *&globalRef, Args &&...args)
{
    globalRef = new T(std::forward<Args>(args)...);
    int result = QDialog::Rejected;
    try {
        result = showModal(globalRef);
    } catch (...) {
        delete globalRef;
        globalRef = nullptr;
        throw;
    }
    delete globalRef;
    globalRef = nullptr;
    return result;
}

} // namespace ui
