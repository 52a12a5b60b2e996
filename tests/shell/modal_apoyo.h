#pragma once
// Driving a modal dialog from a test: the dialog's exec() does not return until it closes, so
// the test's steps run from the event loop once the dialog is the active modal window.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

// Calls `paso` with the modal window as soon as one is up (polled from the event loop, for at
// most `segundos`). The step usually ends by closing it. Setting the returned flag to false
// stops the polling, for a caller whose modal window may never come and whose step uses its
// own locals.
std::shared_ptr<bool> AlAbrirseModal(std::function<void(QWidget*)> paso, int segundos = 10);
