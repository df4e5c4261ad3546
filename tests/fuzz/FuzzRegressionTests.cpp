// Replays every input kept under regressions/<target>/ through its fuzz target: each of them
// once broke an invariant or crashed, and must not again. The seeds under corpus/<target>/
// go through the same way.

#include "FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

// InvariantFailure and any other std::exception are recorded with ADD_FAILURE, and the loop goes
// on to the next input. A missing root folder or a file that will not open ends the whole test
// instead, because ASSERT returns from the test function.
TEST(FuzzRegressions, EveryKeptInputPassesItsTarget)
{
    // These are the names of the linked targets. They are used to report a folder under
    // regressions or corpus whose inputs no target would ever replay.
    QSet<QString> names;
    for (const fuzz::Target& target : fuzz::targets())
        names.insert(QString::fromLatin1(target.name));

    for (const char* kept : {"regressions", "corpus"}) {
        const QDir root(QStringLiteral(MARLUNE_FUZZ_DIR "/") + QLatin1String(kept));
        ASSERT_TRUE(root.exists()) << root.path().toStdString();
        // This is an EXPECT rather than an ASSERT, so one misnamed folder is reported while the
        // inputs of the known targets still run.
        for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_TRUE(names.contains(folder)) << "no fuzz target named " << folder.toStdString();

        for (const fuzz::Target& target : fuzz::targets()) {
            // A target with no folder of its own lists no files, so it is simply skipped.
            const QDir folder(root.filePath(QString::fromLatin1(target.name)));
            // QDir::Name sorts the files, so the inputs replay in the same order on every run.
            for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name)) {
                SCOPED_TRACE(std::string(kept) + "/" + target.name + "/" + file.fileName().toStdString());
                QFile input(file.filePath());
                ASSERT_TRUE(input.open(QIODevice::ReadOnly));
                const QByteArray bytes = input.readAll();
                try {
                    target.run(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
                } catch (const fuzz::InvariantFailure& failure) {
                    ADD_FAILURE() << failure.what();
                } catch (const std::exception& error) {
                    ADD_FAILURE() << "threw " << error.what();
                }
            }
        }
    }
}
