#pragma once
// The program started with language files in its languages folder: the first
// start writes the English file, which a translation is then made from.
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <array>
#include <vector>

#include "framework/Languages.h"
#include "framework/SideMenuPage.h"

class LanguageTest : public WindowTest {
protected:
    // The program is started by each test, after it laid its files.
    void SetUp() override { ShellFixture::SetUp(); }

    // The page of that kind on the left side, opened by its toolbar button.
    TAppleSideMenuForm* OpenPage(TSMKinds2 kind)
    {
        ClickGridButton(W->MainToolbars, kind);
        if (!testsupport::WaitFor([kind] { return ShownSideMenuKinds[0] == kind && SideMenuPageForms[0]; })) return nullptr;
        return SideMenuPageForms[0];
    }

    // A language file of these lines (after the section "Common" with the
    // language's name), written as the program writes them: UTF-16.
    static void WriteLanguage(const QString& ext, const QString& name, const QStringList& lines)
    {
        const QString path = LanguageFileName(ext);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString text = QStringLiteral("[Common]\r\nCommon:Language=") + name + QStringLiteral("\r\n");
        for (const QString& line : lines) text += line + QStringLiteral("\r\n");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        f.write(enc.encode(text));
    }

    // Ends the start that wrote the English file and makes the German file a
    // copy of it with these texts (section, identifier, text) changed; each
    // changed text must be one the English file holds.
    void TranslateEnglishFile(const std::vector<std::array<QString, 3>>& texts)
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        const QString de = LanguageFileName(QStringLiteral("De"));
        ASSERT_TRUE(QFile::remove(de));
        ASSERT_TRUE(QFile::copy(LanguageFileName(QStringLiteral("Eng")), de));
        TLangIniFile file(de, true);
        file.LangWriteString(QStringLiteral("Common"), QStringLiteral("Language"), QStringLiteral("Deutsch"));
        for (const auto& [section, ident, text] : texts) {
            ASSERT_TRUE(file.LangValueExists(section, ident)) << section.toStdString() << " / " << ident.toStdString();
            file.LangWriteString(section, ident, text);
        }
        ASSERT_TRUE(file.UpdateFile());
    }
};
