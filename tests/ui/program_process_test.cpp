// The built program itself, started as a user would start it.
#include "ui_test_support.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace kav {
namespace {

#ifdef KAV_PROGRAM_PATH
TEST(Program, StartsOffscreenAndStaysUp)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((folders.root / "config").string()));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString((folders.root / "state").string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((folders.root / "run").string()));
    env.remove(QStringLiteral("KAV_DATA_DIR"));

    // Without parameters the splash window waits for the user; with /HIDE
    // start-up runs through to the message loop.
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("/HIDE")}}) {
        QProcess kav;
        kav.setProcessEnvironment(env);
        kav.setProcessChannelMode(QProcess::MergedChannels);
        kav.start(QStringLiteral(KAV_PROGRAM_PATH), arguments);
        ASSERT_TRUE(kav.waitForStarted(5000));
        EXPECT_FALSE(kav.waitForFinished(1500)) << "ended with " << kav.exitCode() << ": "
                                                << kav.readAll().toStdString();
        EXPECT_EQ(kav.state(), QProcess::Running);
        kav.kill();
        kav.waitForFinished(5000);
    }
}
#endif

} // namespace
} // namespace kav
