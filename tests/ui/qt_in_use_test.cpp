// What a running command holds in use is not freed by the events it lets
// through: a deletion asked for meanwhile (of the object, or of an object it
// is part of) waits until the last hold ends, and then goes as asked.
#include "ui_test_support.h"

#include "platform/qt/qt_in_use.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace kav::qt {
namespace {

// Lets the events through that a command's nested event processing would:
// what they ask to delete is deleted there, unless held.
void LetEventsThrough()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(InUse, ADeletionAskedWhileHeldWaitsForTheLastHold)
{
    testing::App();
    auto* owner = new QObject;
    auto* held = new QObject(owner);
    auto* child = new QObject(held);
    auto* aside = new QObject;
    const QPointer<QObject> ownerAlive(owner), heldAlive(held), childAlive(child), asideAlive(aside);
    {
        const InUse outer(held);
        {
            const InUse inner(held);
            // An event asks for the deletion of what the command stands on
            // (its owner: a connection whose conversation it is), of a part
            // of it, and of something the command does not use.
            QTimer::singleShot(0, [&] {
                owner->deleteLater();
                child->deleteLater();
                aside->deleteLater();
            });
            LetEventsThrough();
            EXPECT_TRUE(ownerAlive && heldAlive && childAlive);
            EXPECT_FALSE(asideAlive) << "what nobody holds goes at once";
            EXPECT_TRUE(inner.DeletionAsked());
            EXPECT_TRUE(outer.DeletionAsked());
            EXPECT_EQ(InUse::Waiting(), 2);
        }
        // The outer hold still stands.
        LetEventsThrough();
        EXPECT_TRUE(ownerAlive && heldAlive && childAlive);
    }
    // The command has returned: what was asked goes, once events run.
    EXPECT_TRUE(ownerAlive);
    LetEventsThrough();
    EXPECT_FALSE(ownerAlive);
    EXPECT_FALSE(heldAlive);
    EXPECT_FALSE(childAlive);
    EXPECT_EQ(InUse::Waiting(), 0);

    // A hold that nothing asked to delete asks nothing afterwards.
    auto* kept = new QObject;
    const QPointer<QObject> keptAlive(kept);
    {
        const InUse hold(kept);
        LetEventsThrough();
        EXPECT_FALSE(hold.DeletionAsked());
    }
    LetEventsThrough();
    EXPECT_TRUE(keptAlive);
    delete kept;
}

} // namespace
} // namespace kav::qt
