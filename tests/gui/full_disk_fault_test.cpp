// A full disk under the order folders: the program folder's "temp" is a small tmpfs (the tests
// mount one and are skipped where mounting is not allowed). A large-format copy and a digital-print
// rendering that run out of space say so, store no order and leave no half-written file behind.
#include "Clock.h"
#include "Database.h"
#include "DatabaseSetup.h"
#include "IniFile.h"
#include "LvError.h"
#include "SessionFile.h"
#include "DbTestSupport.h"
#include "ModalAnswerer.h"
#include "NewOrderNotice.h"
#include "OrderRender.h"
#include "OrderServerLink.h"
#include "PictureFixtures.h"
#include "SmallDisk.h"
#include "uDMClient.h"
#include "uGrandesFormatos.h"
#include "uTools.h"
#include "uTypes.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Returns -1 when the query yields no row, so a failed read never looks like zero orders.
int countOrders()
{
    return dbRead([](DbConnection &db) {
        DbQuery q = db.query(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS"));
        return q.next() ? q.value(0).toInt() : -1;
    });
}

// A file that cannot be opened reads as empty.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture shared by the full-disk tests. SetUp fixes the clock, so order folder names and times
// stay the same, and counts new-order notices. TearDown removes these hooks again.
class FullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLoggedInUserCodeProvider([] { return QStringLiteral("CLI0042"); });
        setClock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7))));
        // notices counts new-order notices; a stored order would raise it.
        setNewOrderHandler([this] { ++notices; });
    }
    void TearDown() override
    {
        setNewOrderHandler({});
        setLoggedInUserCodeProvider(nullptr);
        setClock(nullptr);
    }
    TempDatabase db;
    int notices = 0;
};

} // namespace

TEST_F(FullDisk, ALargeFormatCopyThatRunsOutOfSpaceStoresNothing)
{
    LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-catalog.sql"));
    // 2 << 20: a 2 MB tmpfs mounted over the program folder's temp.
    SmallDisk disk(db.path() + QStringLiteral("temp"), 2 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    TdmClient dm;
    TfrmGrandesFormatos form(TTabContext{}, &dm);
    QSignalSpy previews(&form, &TfrmGrandesFormatos::previewPronto);
    // Picks material and size by their shown text; each must exist in the demo catalog.
    for (auto [cb, text] : {std::pair{form.cbMaterial(), "Lona Fosca"}, std::pair{form.cbTamanhos(), "Banner 100x150"}}) {
        const int i = cb->findText(QString::fromUtf8(text));
        ASSERT_GE(i, 0) << text;
        cb->setCurrentIndex(i);
    }
    // 1000 x 1500 mm at 120 dpi: a picture of about 100 MB, far beyond the 2 MB disk.
    const QString source = Fixture::writeBmp(db.file(QStringLiteral("fotos/banner.bmp")), 7087, 4724, false);
    // Every message box is answered Yes.
    ModalAnswerer answerer(QMessageBox::Yes);
    form.loadFile(source);
    form.edtNome()->setText(QStringLiteral("Ana Souza"));
    // The preview may already be ready when the name is typed, so the wait is needed only when no
    // signal has come yet.
    if (previews.isEmpty()) {
        ASSERT_TRUE(previews.wait(60000));
    }
    ASSERT_TRUE(form.btnGravar()->isEnabled()); // once the preview has read the picture

    QSignalSpy done(&form, &TfrmGrandesFormatos::envioConcluido);
    QTest::mouseClick(form.btnGravar(), Qt::LeftButton);
    // envioConcluido may already have fired during the click.
    ASSERT_TRUE(done.count() > 0 || done.wait(120000));
    // Its first argument is false: the save failed.
    EXPECT_FALSE(done.at(0).at(0).toBool());
    ASSERT_EQ(answerer.texts().size(), 2) << answerer.texts().join('|').toStdString();
    // The second of the two messages must be the write error.
    EXPECT_TRUE(answerer.texts()[1].startsWith(QStringLiteral("Erro ao gravar o arquivo "))) << answerer.texts()[1].toStdString();
    EXPECT_EQ(countOrders(), 0);
    EXPECT_EQ(notices, 0);
    // The tmpfs holds no file, so no partial copy remains.
    EXPECT_EQ(disk.files(), QStringList{}) << "no partial copy is left";
    EXPECT_TRUE(form.btnGravar()->isEnabled()) << "the window stays usable to try again";
}

TEST_F(FullDisk, ARenderingThatRunsOutOfSpaceFailsOrWritesWholeFilesOnly)
{
    // Three prints rendered once on the ordinary disk: the bytes every complete file must have.
    std::vector<TSlide> slides;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
        TSlide s(TTamanhos(10, QStringLiteral("10x15"), 102, 152, 300, 8, 0, 0, 0, 0, QStringLiteral("I"),
                           QStringLiteral("I")),
                 TAcabamento(1, QStringLiteral("Brilho"), QStringLiteral("I")), true);
        s.setFileName(writeJpeg(db.file(QStringLiteral("fotos/") + QLatin1String(name)), 2400, 1600));
        s.LoadFile(QSizeF(300, 220), 0);
        s.setSelected(true);
        slides.push_back(s);
    }
    std::atomic<bool> cancel{false};
    const QString refFolder = db.path() + QStringLiteral("ref/");
    // Reference render on the ordinary disk; every later pass must produce these exact bytes.
    const TRenderOutcome ref = renderSlides(slides, refFolder, false, 3, 0, cancel);
    ASSERT_EQ(ref.stop, TRenderOutcome::Stop::None);
    qint64 total = 0;
    // total is the sum of the first written file of each print, the room a full pass needs.
    for (const auto &files : ref.written)
        total += QFileInfo(files[0]).size();

    SmallDisk disk(db.path() + QStringLiteral("temp"), 2 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    // From no room at all to room for everything, a page at a time: the disk fills at every
    // point of every file, also in its last buffered bytes and in its EXIF rewrite.
    int stored = 0, failed = 0;
    // Free space grows 4096 bytes per pass from none to total + 8192, so the first passes cannot
    // fit a print and the last ones fit all three. Each pass starts from an emptied disk and a new
    // order folder.
    for (qint64 leave = 0; leave <= total + 8192; leave += 4096) {
        SCOPED_TRACE(leave);
        disk.clear();
        const QString folder = makeOrderFolder();
        // The prints are written into the order folder's 10x15 subfolder.
        QDir().mkpath(folder + QStringLiteral("10x15"));
        disk.fill(leave);
        std::vector<TSlide> pass = slides;
        const TRenderOutcome out = renderSlides(pass, folder, false, 3, 0, cancel);
        // Any file left on the disk after a pass, failed or not, has no .part ending and matches
        // its reference byte for byte.
        for (const QString &f : disk.files()) {
            EXPECT_FALSE(f.endsWith(QStringLiteral(".part"))) << f.toStdString();
            const QString name = QFileInfo(f).fileName();
            EXPECT_EQ(contentOf(folder + QStringLiteral("10x15/") + name), contentOf(refFolder + QStringLiteral("10x15/") + name))
                << "a written print is whole: " << f.toStdString();
        }
        if (out.stop == TRenderOutcome::Stop::None) {
            // What the summary window does next: record the files and store the order.
            for (size_t i = 0; i < pass.size(); ++i) {
                pass[i].PrintSize(0).setFileNameRender(out.written[i][0]);
                pass[i].setRender(true);
            }
            std::vector<const TSlide *> ptrs;
            for (const TSlide &s : pass)
                ptrs.push_back(&s);
            // The order's items must point at files with the reference bytes.
            const TPedido order(storeDigitalOrder({QStringLiteral("Maria"), QString(), QString(), folder}, ptrs));
            ASSERT_EQ(order.Itens().size(), 3u);
            for (const auto &it : order.Itens())
                EXPECT_EQ(contentOf(it->PathArq() + it->NomeArq()), contentOf(refFolder + QStringLiteral("10x15/") + it->NomeArq()));
            ++stored;
        } else {
            // A pass that fails stops with FileError and a message starting "Erro ao renderizar o
            // arquivo: ".
            EXPECT_EQ(out.stop, TRenderOutcome::Stop::FileError);
            EXPECT_TRUE(out.stopMessage.startsWith(QStringLiteral("Erro ao renderizar o arquivo: "))) << out.stopMessage.toStdString();
            ++failed;
        }
    }
    // Both outcomes must occur over the range of free space.
    EXPECT_GT(failed, 0) << "the disk never ran out";
    EXPECT_GT(stored, 0) << "the disk never had room";
    // One order per successful pass: failed passes store none.
    EXPECT_EQ(countOrders(), stored);
}

TEST_F(FullDisk, SettingsAndSessionFilesKeepTheirLastWholeContent)
{
    // 256 << 10: a 256 KB tmpfs holding both files.
    SmallDisk disk(db.path() + QStringLiteral("disk"), 256 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const QString ini = db.path() + QStringLiteral("disk/lumivista.ini");
    const QString cfg = db.path() + QStringLiteral("disk/lumivista.cfg");
    // Whole content written while there is room; later failed writes must keep it.
    IniFile::writeString(ini, QStringLiteral("Login"), QStringLiteral("Lembrar"), QStringLiteral("S"));
    const SessionRecord before{QStringLiteral("CLI0042"), QStringLiteral("segredo"), 46369.5, QStringLiteral("42"),
                               QStringLiteral("Maria")};
    SessionFile::write(cfg, before);
    const QByteArray iniBefore = contentOf(ini), cfgBefore = contentOf(cfg);

    // Free space of 0, 4096 or 20000 bytes, each less than the 40000 characters each write needs.
    for (const qint64 leave : {qint64(0), qint64(4096), qint64(20000)}) {
        SCOPED_TRACE(leave);
        disk.fill(leave);
        // Each write needs more room than is left.
        const QString big(40000, QLatin1Char('x'));
        // Both writers throw ELumivista when the disk is full.
        EXPECT_THROW(IniFile::writeString(ini, QStringLiteral("Login"), QStringLiteral("Lembrar"), big), ELumivista);
        SessionRecord after = before;
        after.nome = big;
        EXPECT_THROW(SessionFile::write(cfg, after), ELumivista);
        // The files are byte-identical to before and still read back to the old values.
        EXPECT_TRUE(contentOf(ini) == iniBefore) << "free " << disk.freeBytes();
        EXPECT_TRUE(contentOf(cfg) == cfgBefore);
        EXPECT_TRUE(IniFile::readString(ini, QStringLiteral("Login"), QStringLiteral("Lembrar"), QString()) == QStringLiteral("S"));
        const auto read = SessionFile::read(cfg);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->nome, QStringLiteral("Maria"));
        // Only the two files remain on the disk after the failed writes.
        EXPECT_EQ(disk.files(), (QStringList{QStringLiteral("lumivista.cfg"), QStringLiteral("lumivista.ini")}))
            << "no temporary file is left";
    }
}
