// The display the program draws on. When it goes away (its X server ends,
// the connection breaks: a logout, a dropped ssh -X) the program saves its
// unsaved work as after a hang-up and ends (EndForLostDisplay), rather than
// ending in the platform's exit with nothing saved, or living on unseen
// with its locks held when the platform does not notice.
#pragma once

class QTimer;

namespace kav {

// Watches the application's X connection for its life: at each message of
// the platform (its last word before it gives up) and once a second.
// Nothing on a platform without an X connection (offscreen, a batch run).
// Made after the application object and gone before it.
class DisplayWatch {
public:
    DisplayWatch();
    ~DisplayWatch();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

private:
    QTimer* look_ = nullptr;
};

} // namespace kav
