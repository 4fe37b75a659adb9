// Nothing a running command uses is freed before the command returns. A
// command lets events through while it runs (a PLAY after each line, a
// calculation polling for Escape, a box): an event handled there may ask for
// the deletion of what the command stands on (deleteLater: a connection whose
// client went away, a window closed with WA_DeleteOnClose, a button rebuilt
// by a menu command), and Qt carries out such a deletion inside that nested
// event processing. While an object is held in use, every such deletion of it,
// of an object it is part of, or of a part of it, waits until the last hold
// on it ends; the command then sees whether what it held was asked to go
// (DeletionAsked) and acts on it once it no longer stands on it.
#pragma once

#include <QPointer>

class QObject;

namespace kav::qt {

class InUse {
public:
    explicit InUse(QObject* object);
    ~InUse();
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

    // Whether the object is still there (a deletion that no event asked
    // for, a delete of its owner's, is not held).
    bool Alive() const { return !object_.isNull(); }
    // Whether a deletion of the object, of an object it is part of, or of a
    // part of it, was asked for while it was held: it is carried out when the
    // hold ends.
    bool DeletionAsked() const { return asked_; }

    // How many deletions wait for holds to end (tests).
    static int Waiting();

private:
    friend class InUseRegistry;
    QPointer<QObject> object_;
    bool asked_ = false;
};

} // namespace kav::qt
