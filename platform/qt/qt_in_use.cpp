#include "platform/qt/qt_in_use.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <vector>

namespace kav::qt {

// Watches the deletions Qt carries out from its event queue while any hold
// lasts; installed on the application for that time only.
class InUseRegistry : public QObject {
public:
    std::vector<InUse*> holds;
    std::vector<QPointer<QObject>> waiting;

    static InUseRegistry*& Instance()
    {
        static InUseRegistry* registry = nullptr;
        return registry;
    }

    // Whether receiver is the held object, one it is part of (a deletion of
    // a parent deletes its children with it), or a part of it (a button of a
    // held window).
    static bool Covers(const QObject* receiver, const QObject* held)
    {
        for (const QObject* o = held; o; o = o->parent())
            if (o == receiver)
                return true;
        for (const QObject* o = receiver; o; o = o->parent())
            if (o == held)
                return true;
        return false;
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::DeferredDelete)
            return false;
        bool held = false;
        for (InUse* h : holds)
            if (h->object_ && Covers(receiver, h->object_)) {
                h->asked_ = true;
                held = true;
            }
        if (!held)
            return false;
        if (std::none_of(waiting.begin(), waiting.end(), [receiver](const QPointer<QObject>& w) { return w == receiver; }))
            waiting.emplace_back(receiver);
        return true;
    }

    bool StillHeld(const QObject* object) const
    {
        return std::any_of(holds.begin(), holds.end(), [object](const InUse* h) { return h->object_ && Covers(object, h->object_); });
    }
};

InUse::InUse(QObject* object) : object_(object)
{
    InUseRegistry*& registry = InUseRegistry::Instance();
    if (!registry) {
        registry = new InUseRegistry;
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(registry);
    }
    registry->holds.push_back(this);
}

InUse::~InUse()
{
    InUseRegistry*& registry = InUseRegistry::Instance();
    if (!registry)
        return;
    auto& holds = registry->holds;
    holds.erase(std::remove(holds.begin(), holds.end(), this), holds.end());
    // What no hold stands on any more goes now: asked again, it is deleted
    // once the event processing of the one who asked has returned.
    auto& waiting = registry->waiting;
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (it->isNull()) {
            it = waiting.erase(it);
        } else if (!registry->StillHeld(*it)) {
            QObject* object = *it;
            it = waiting.erase(it);
            object->deleteLater();
        } else {
            ++it;
        }
    }
    if (holds.empty()) {
        delete registry;
        registry = nullptr;
    }
}

int InUse::Waiting()
{
    const InUseRegistry* registry = InUseRegistry::Instance();
    return registry ? static_cast<int>(registry->waiting.size()) : 0;
}

} // namespace kav::qt
