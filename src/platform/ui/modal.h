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
// modally, then (after `before` has read what it needs from the screen)
// destroys it and clears the reference.
template<typename T, typename... Args>
int openModalThen(T *&globalRef, const std::function<void(T *)> &before, Args &&...args)
{
    globalRef = new T(std::forward<Args>(args)...);
    int result = QDialog::Rejected;
    try {
        result = showModal(globalRef);
        if (before)
            before(globalRef);
    } catch (...) {
        delete globalRef;
        globalRef = nullptr;
        throw;
    }
    delete globalRef;
    globalRef = nullptr;
    return result;
}

template<typename T, typename... Args> int openModal(T *&globalRef, Args &&...args)
{
    return openModalThen<T>(globalRef, {}, std::forward<Args>(args)...);
}

} // namespace ui
