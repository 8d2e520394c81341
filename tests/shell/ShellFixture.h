#pragma once
// A private data folder and settings store for each test, and a clean
// message-text table and language state.
#include <gtest/gtest.h>
#include <QByteArray>
#include <QSettings>
#include <functional>

#include "TestSupport.h"
#include "acquisition/HandOver.h"
#include "framework/AutomationObject.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "framework/Languages.h"

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", FDir.File(QStringLiteral("data")).toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.File(QStringLiteral("config")));
        FinalizeLanguages();
        FinalizeLanguageStrings();
        platform::HeadlessDialogs()->Clear();
    }
    void TearDown() override
    {
        FinalizeLanguages();
        FinalizeLanguageStrings();
        SetCurrentModelNameProc(nullptr);
        qputenv("XDG_DATA_HOME", FOldData);
        platform::HeadlessDialogs()->Clear();
    }
    // Runs the event loop until done(); false when the guard ran out first.
    static bool WaitFor(const std::function<bool()>& done, int ms = testsupport::kGuardMs)
    {
        return testsupport::WaitFor(done, ms);
    }
    // Runs the event loop until the program ran n more refresh passes (those
    // of hand-overs included): what a command left for the main loop, and the
    // main loop's own work, had their turns. False when the guard ran out.
    static bool WaitRefreshPasses(int n)
    {
        const int64_t from = AcqIdleRefreshCount();
        return testsupport::WaitFor([from, n] { return AcqIdleRefreshCount() >= from + n; });
    }
    // Texts of the message boxes shown so far.
    QStringList Messages() const
    {
        QStringList out;
        for (const auto& d : platform::HeadlessDialogs()->Shown()) out << d.Text;
        return out;
    }
    // Texts of the message boxes shown so far (not the file dialogs).
    static QStringList Boxes()
    {
        QStringList out;
        for (const auto& d : platform::HeadlessDialogs()->Shown())
            if (d.Kind == QLatin1String("message")) out << d.Text;
        return out;
    }
    // The answer of a remote command string, or "error: " and the text it
    // failed with.
    static QString Try(const QString& command)
    {
        QString respond, error;
        return TCOMRC::Execute(command, respond, error) ? respond : QStringLiteral("error: ") + error;
    }

    testsupport::TTempDir FDir;
    QByteArray FOldData;
};
