// picture_store: a member's photo chosen from a file of 30 KB that holds
// 5000×6000 pixels, through the member screen's own code (judged by its
// header's pixels and refused, never decoded), against
// the bare decode of the same file (what reading it as any picture does), in
// the same run. Time and peak memory of each (the peak of the process's
// resident memory, reset before each side).
//
//   picture_store [--runs K]     (--config is accepted and not needed)

#include "app/profu/profu.h"
#include "ui/messages.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>

namespace {

struct Side
{
    double ms = 0;
    double peakMb = 0;
};

long statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k(key);
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0)
            return std::stol(line.substr(k.size()));
    return 0;
}

// Runs fn with the process's peak resident memory reset first: the peak it adds.
Side measure(const std::function<void()> &fn)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    fn();
    Side s;
    s.ms = double(t.nsecsElapsed()) / 1e6;
    s.peakMb = double(statusKb("VmHWM:") - before) / 1024.0;
    return s;
}

struct Quiet : ui::MessageSink
{
    QVariant deliver(const ui::MessageRecord &) override { return {}; }
};

} // namespace

int main(int argc, char *argv[])
{
    // Big blocks always mapped and given back when freed: each side's peak is its own.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    const QStringList args = QApplication::arguments();
    if (const qsizetype r = args.indexOf(QStringLiteral("--runs")); r >= 0 && r + 1 < args.size())
        runs = args.at(r + 1).toInt();
    Quiet quiet;
    ui::setMessageSink(&quiet);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("foto.png"));
    {
        QImage huge(5000, 6000, QImage::Format_Grayscale8);
        huge.fill(Qt::white);
        huge.save(file);
    }
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    std::printf("file: %lld bytes, 5000x6000 pixels\n", static_cast<long long>(bytes.size()));

    Side program{1e18, 1e18}, bare{1e18, 1e18};
    for (int i = 1; i <= runs; ++i) {
        bool refused = false;
        const Side p = measure([&] {
            profu::Picture picture;
            if (picture.loadFile(file))
                refused = !profu::loadImagem(&picture);
        });
        int width = 0;
        const Side b = measure([&] { width = QImage::fromData(bytes).width(); });
        std::printf("run %d: program %.1f ms peak %.1f MB (%s); bare %.1f ms peak %.1f MB (%d px wide)\n", i, p.ms,
                    p.peakMb, refused ? "refused" : "stored", b.ms, b.peakMb, width);
        program = {std::min(program.ms, p.ms), std::min(program.peakMb, p.peakMb)};
        bare = {std::min(bare.ms, b.ms), std::min(bare.peakMb, b.peakMb)};
    }
    std::printf("picture_store: program %.1f ms peak %.1f MB, bare %.1f ms peak %.1f MB\n", program.ms, program.peakMb,
                bare.ms, bare.peakMb);
    std::printf("picture_store: time ratio %.2f memory ratio %.2f\n", program.ms / bare.ms,
                bare.peakMb > 0 ? std::max(program.peakMb, 0.0) / bare.peakMb : 0.0);
    ui::setMessageSink(nullptr);
    return 0;
}
