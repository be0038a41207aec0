#include "fuzz_targets.h"

#include "device/sample_stream.h"
#include "device/velm_io.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "shared/seams.h"
#include "shared/settings.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace velm;

namespace fuzz {

namespace {

// Reads the input front to back; past its end every value is zero.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::size_t left() const { return m_size - m_at; }
    std::vector<std::uint8_t> rest()
    {
        std::vector<std::uint8_t> bytes(m_data + m_at, m_data + m_size);
        m_at = m_size;
        return bytes;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

[[noreturn]] void broken(const char *what, const std::uint8_t *data, std::size_t size)
{
    std::fprintf(stderr, "INVARIANT BROKEN: %s\ninput (%zu bytes):", what, size);
    for (std::size_t i = 0; i < size; ++i)
        std::fprintf(stderr, " %02x", data[i]);
    std::fprintf(stderr, "\n");
    std::abort();
}

#define CHECK(condition, what)        \
    do {                              \
        if (!(condition))             \
            broken(what, data, size); \
    } while (0)

// How much each read finds: a repeating pattern of 0, 1 or 2 bytes (or more for replies) taken
// from the input, never all zero so that the stream always moves on.
std::vector<int> chunkPattern(Input &in, int largest)
{
    const int length = 1 + in.byte() % 8;
    std::vector<int> pattern;
    bool moves = false;
    for (int i = 0; i < length; ++i) {
        pattern.push_back(in.byte() % (largest + 1));
        moves = moves || pattern.back() > 0;
    }
    if (!moves)
        pattern.back() = largest;
    return pattern;
}

// The controller's line, played from a byte string.
class ScriptedLine : public Velm_IO::Transport {
public:
    std::vector<std::uint8_t> bytes;
    std::vector<int> pattern{2};
    std::size_t at = 0;
    std::size_t reads = 0;

    void open(const QString &) override {}
    void close() override {}
    bool isOpen() const override { return true; }
    bool writeByte(std::uint8_t) override { return true; }
    int read(std::uint8_t *buffer, int count) override
    {
        const int chunk = pattern[reads++ % pattern.size()];
        const int n = static_cast<int>(std::min<std::size_t>({static_cast<std::size_t>(count),
                                                              static_cast<std::size_t>(chunk), bytes.size() - at}));
        for (int i = 0; i < n; ++i)
            buffer[i] = bytes[at++];
        return n;
    }
    bool drained() const { return at >= bytes.size(); }
};

ScriptedLine *g_line = nullptr;

// Opens the device link on a fresh scripted line with the given bytes and model.
ScriptedLine &openLine(std::vector<std::uint8_t> bytes, std::vector<int> pattern, int model)
{
    Velm_IO::ResetForTests();
    Velm_IO::SetTransportFactory([] {
        auto line = std::make_unique<ScriptedLine>();
        g_line = line.get();
        return line;
    });
    Velm_IO::OpenDeviceLink(0, 0, model);
    g_line->bytes = std::move(bytes);
    g_line->pattern = std::move(pattern);
    return *g_line;
}

// The levels a decoder delivers from the line until it has read everything.
std::vector<int> decodeAll(ScriptedLine &line)
{
    std::vector<int> levels;
    device::SampleStream stream;
    stream.start(0);
    std::uint8_t buffer[256];
    const std::size_t polls = (line.bytes.size() + 2) * line.pattern.size() + 8;
    for (std::size_t i = 0; i < polls && !line.drained(); ++i) {
        const int n = Velm_IO::CurrentTransport()->readAvailable(buffer, int(sizeof buffer));
        // Reads a tenth of a millisecond apart: the line never looks quiet, only the values tell.
        stream.feed(buffer, n, double(i) / 10);
        for (const device::StampedSample &sample : stream.takeAll())
            levels.push_back(sample.rawLevel);
    }
    return levels;
}

std::unique_ptr<QTemporaryDir> g_settingsHome;

} // namespace

void setUp()
{
    globalf::SetWaitFunction([](int) {});
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &r) {
        return r.buttons == globalf::MessageButtons::YesNo ? globalf::MessageAnswer::No : globalf::MessageAnswer::Ok;
    });
    // The device path comes from here, so no settings file is read for it.
    qputenv("VELM_COM1", "scripted");
    g_settingsHome = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, g_settingsHome->path());
    QDir(g_settingsHome->path()).mkpath(QStringLiteral("Brelt"));
}

void samplesFromRawStream(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    std::vector<int> pattern = chunkPattern(in, 2);
    ScriptedLine &line = openLine(in.rest(), std::move(pattern), 0);
    for (const int level : decodeAll(line))
        CHECK(level >= 0 && level <= 4095, "a sample outside 0..4095");
}

// The pairing can only be told from a low byte above 0x0F (a high byte is at most 0x0F): after
// a stray byte, every sample up to the first such low byte may be misread, and from the sample
// after it on the sent levels come through again. A 0xFF 0xFF sample counts as such a low byte.
// So the decoder is back within two samples whenever one of the two low bytes at the stray byte
// is above 0x0F, and no decoder can do better on these bytes: two low bytes of 0x0F or less in
// a row make the shifted pairs valid 12-bit levels as well.
void strayByteResynchronises(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    std::vector<int> pattern = chunkPattern(in, 2);
    const int count = 2 + in.byte() % 40;
    std::vector<std::uint8_t> stream;
    std::vector<int> sent;
    std::vector<bool> tellsPairing;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t a = in.byte();
        const std::uint8_t b = in.byte();
        if (a >= 0xF0) { // one in sixteen: the controller's 0xFF 0xFF, read as 0
            stream.insert(stream.end(), {0xFF, 0xFF});
            sent.push_back(0);
            tellsPairing.push_back(true);
        } else {
            stream.insert(stream.end(), {static_cast<std::uint8_t>(a & 0x0F), b});
            sent.push_back((a & 0x0F) * 256 + b);
            tellsPairing.push_back(b > 0x0F);
        }
    }
    const std::uint8_t stray = in.byte();
    const std::size_t at = in.byte() % (stream.size() + 1);
    stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), stray);
    ScriptedLine &line = openLine(std::move(stream), std::move(pattern), 0);
    const std::vector<int> got = decodeAll(line);

    const std::size_t j = at / 2; // the sample the stray byte came before or into
    CHECK(got.size() >= j, "samples before the stray byte were lost");
    for (std::size_t i = 0; i < j; ++i)
        CHECK(got[i] == sent[i], "a sample before the stray byte changed");
    for (const int level : got)
        CHECK(level >= 0 && level <= 4095, "a sample outside 0..4095");
    std::size_t k = j;
    while (k < sent.size() && !tellsPairing[k])
        ++k;
    if (k + 1 >= sent.size())
        return; // nothing after the first sample that tells the pairing
    const std::size_t tail = sent.size() - (k + 1);
    CHECK(got.size() >= j + tail, "samples after the stray byte were lost");
    for (std::size_t i = 0; i < tail; ++i)
        CHECK(got[got.size() - tail + i] == sent[k + 1 + i], "not resynchronised after the stray byte");
    CHECK(got.size() - tail - j <= k + 1 - j, "more samples misread after the stray byte than its bytes allow");
    if (k <= j + 1)
        CHECK(got.size() - tail - j <= 2, "not resynchronised within two samples after the stray byte");
}

void controllerReplies(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    const int model = in.byte() & 1;
    std::vector<int> pattern = chunkPattern(in, 16);
    ScriptedLine &line = openLine(in.rest(), std::move(pattern), model);
    const bool zoduda = model == 1;
    const QString na = Velm_IO::NotAvailableText;
    const auto plain = [](const QString &text) { return !text.contains(QChar(0)) && !text.contains(QLatin1Char(' ')); };

    const bool online = Velm_IO::ControllerOnline();
    const QString serial = Velm_IO::LastSerialNumber;
    CHECK(online == (serial != QStringLiteral("000") && serial.size() > 4), "probe verdict differs from its serial number");
    if (zoduda) {
        CHECK(serial.size() <= 6, "serial number longer than its three bytes");
        for (const QChar c : serial)
            CHECK((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')),
                  "serial number with a character that is no hex digit");
    } else {
        CHECK(serial == na && online, "Rarivo98 serial number");
    }
    Velm_IO::ControllerOffline();
    const QString hardware = Velm_IO::ReadHardwareRevision();
    CHECK(zoduda ? hardware.size() <= 12 && plain(hardware) : hardware.size() <= 6, "hardware revision");
    const QString software = Velm_IO::ReadSoftwareRevision();
    CHECK(zoduda ? software.size() <= 12 && plain(software) : software == na, "software revision");
    const struct {
        QString text;
        int length;
    } queries[] = {{Velm_IO::ReadControllerType(), 5},
                   {Velm_IO::ReadControllerRevision(), 3},
                   {Velm_IO::ReadDeviceType(), 15}};
    for (const auto &q : queries)
        CHECK(zoduda ? q.text.size() <= q.length && plain(q.text) : q.text == na, "text query");
    const QString maker = Velm_IO::ReadManufacturer();
    CHECK(zoduda ? maker.size() <= 255 && !maker.contains(QChar(1)) : maker == na, "manufacturer");
    const bool again = Velm_IO::ControllerOnline();
    const double volts = Velm_IO::ReadBatteryVoltage();
    if (zoduda && again)
        CHECK(std::isfinite(volts) && volts >= 0 && volts <= 65535 * 0.001220703125 * 2.035, "battery voltage");
    else
        CHECK(volts == -1.0, "battery voltage without an identified Zoduda99");
    QString hours = QStringLiteral("unverändert");
    Velm_IO::EstimateRunTime(hours);
    if (zoduda && again) {
        bool ok = false;
        const double h = QLocale().toDouble(hours, &ok);
        CHECK(ok && h >= 0 && h <= 6.84, "run time out of its table");
    }
    CHECK(Velm_IO::FlushDeviceInput() == Velm_IO::ControllerIdentified, "flush");
    std::uint8_t buffer[16] = {};
    Velm_IO::ReadDeviceBytes(buffer, 16);
    CHECK(!(buffer[0] == 0xFF && buffer[1] == 0xFF), "0xFF 0xFF left at the front of a reply");
    Q_UNUSED(line);
}

void settingsTexts(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const QString &text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        if (const std::optional<int> value = registry::parseInteger(text)) {
            CHECK(registry::parseInteger(QString::number(*value)) == value, "an integer does not read back");
            CHECK(!text.trimmed().isEmpty(), "an integer from a blank text");
        }
        for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
            try {
                const double factor = globalf::ParseSensorFactor(text, locale);
                if (std::isfinite(factor))
                    CHECK(globalf::ParseSensorFactor(globalf::FormatSensorFactor(std::round(factor * 1000) / 1000, locale),
                                                     locale)
                                  == std::round(factor * 1000) / 1000
                              || std::fabs(factor) > 1e12,
                          "a sensor factor does not read back");
            } catch (const velm::Error &) {
            }
        }
    }
}

void settingsFile(const std::uint8_t *data, std::size_t size)
{
    QFile file(QDir(g_settingsHome->path()).filePath(QStringLiteral("Brelt/VELM Basis.conf")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file.close();
    velm::settings().resetToDefaults();
    globalf::LoadSettings();
    const velm::Settings &s = velm::settings();
    CHECK(velm::IsValidSensorFactor(s.sensor().factor()), "a sensor factor no conversion can use");
    CHECK(velm::IsValidSensorZero(s.sensor().zero()), "a zero point outside the converter's levels");
    CHECK(velm::IsValidSensitivity(s.sensor().sensitivity()), "a sensitivity out of its range");
    CHECK(velm::IsValidPauseSeconds(s.general().pauseSeconds()), "a pause out of its range");
    CHECK(velm::IsValidPortIndex(s.controller().portIndex()), "a port other than COM1 and COM2");
    CHECK(velm::IsValidModelIndex(s.controller().modelIndex()), "a controller model that does not exist");
}

// A controller's line with quiet moments between its samples (each sample read as it came, an
// empty read 5 ms later) and one stray or dropped byte, at any levels: a stream that calls its
// pairing clean delivered the sent levels in order, with at most the dropped one missing.
void faultedLineClaimsNoWrongSample(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    const int count = 2 + in.byte() % 40;
    std::vector<int> sent;
    std::vector<std::vector<std::uint8_t>> chunks;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t a = in.byte();
        std::uint8_t b = in.byte();
        if (a >= 0xF0) {
            chunks.push_back({0xFF, 0xFF});
            sent.push_back(0);
            continue;
        }
        // Levels whose low byte looks like a high byte are the ones no value can tell.
        if (a & 0x10)
            b &= 0x0F;
        chunks.push_back({static_cast<std::uint8_t>(a & 0x0F), b});
        sent.push_back((a & 0x0F) * 256 + b);
    }
    const int fault = in.byte() % 3;
    const std::size_t at = in.byte() % chunks.size();
    if (fault == 0)
        chunks[at].insert(chunks[at].begin(), in.byte());
    else if (fault == 1)
        chunks[at].pop_back();

    device::SampleStream stream;
    stream.start(0);
    double t = 0;
    for (const auto &chunk : chunks) {
        stream.feed(chunk.data(), static_cast<int>(chunk.size()), t += 5);
        stream.feed(nullptr, 0, t += 5);
    }
    std::vector<int> got;
    for (const device::StampedSample &sample : stream.takeAll())
        got.push_back(sample.rawLevel);
    for (const int level : got)
        CHECK(level >= 0 && level <= 4095, "a sample outside 0..4095");
    if (stream.framingUpTo(t) != device::Framing::Clean)
        return;
    std::size_t matched = 0;
    for (std::size_t i = 0; i < sent.size() && matched < got.size(); ++i)
        if (sent[i] == got[matched])
            ++matched;
    CHECK(matched == got.size(), "a wrongly paired sample in a stream called clean");
    CHECK(got.size() + 1 >= sent.size(), "samples lost in a stream called clean");
}

void anyTarget(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return;
    switch (data[0] % 5) {
    case 0: samplesFromRawStream(data + 1, size - 1); break;
    case 1:
        if ((data[0] / 5) % 2)
            faultedLineClaimsNoWrongSample(data + 1, size - 1);
        else
            strayByteResynchronises(data + 1, size - 1);
        break;
    case 2: controllerReplies(data + 1, size - 1); break;
    case 3: settingsTexts(data + 1, size - 1); break;
    default:
        // A settings file costs a file write and a dozen reads: one input in eight of this target.
        if ((data[0] / 5) % 8 == 0)
            settingsFile(data + 1, size - 1);
        else
            settingsTexts(data + 1, size - 1);
        break;
    }
}

namespace {

std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (const int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

const std::vector<std::string> &seeds()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> s;
        // Raw streams: two-byte reads of levels 300, 1500, 4095, 0xFF 0xFF, 18.
        s.push_back(bytes({0, 1, 2, 0x01, 0x2C, 0x05, 0xDC, 0x0F, 0xFF, 0xFF, 0xFF, 0x00, 0x12}));
        s.push_back(bytes({5, 3, 1, 2, 0, 0x0A, 0xBC, 0x0A, 0xBC, 0x0A, 0xBD, 0x0A, 0xBE}));
        // Stray bytes into a stream.
        s.push_back(bytes({1,    2,    1,    2,    8,    0x01, 0x90, 0x02, 0x58, 0x03, 0x20, 0x04,
                           0xB0, 0x0A, 0x77, 0x05, 0x10, 0x06, 0x40, 0x0F, 0xFF, 0x07, 6}));
        s.push_back(bytes({6, 1, 0, 4, 0xF3, 0x00, 0x01, 0x01, 0x02, 0x02, 0x03, 0x33, 0xFF, 3}));
        s.push_back(bytes({11, 1, 0, 4, 0xF3, 0x00, 0x01, 0x01, 0x02, 0x02, 0x03, 0x33, 0xFF, 3}));
        // A line with quiet moments: levels 1541, 1286, 3855, 0x0634, then a stray 0x05.
        s.push_back(bytes({6, 6, 0x16, 0x05, 0x15, 0x06, 0x1F, 0x0F, 0x06, 0x34, 0x16, 0x05, 0x16, 0x05, 0, 2, 0x05}));
        // Zoduda99 replies: serial, battery (flush, reply), texts, manufacturer up to 0x01.
        std::string z = bytes({2, 1, 1, 16, 0x12, 0x34, 0x56});
        z += std::string("HW 1.3\0\0\0\0\0\0", 12) + std::string("SW 4.01     ", 12) + "ZD 99" + "B 2" + "VELM Basis     "
             + "Brelt GmbH\x01" + bytes({0x12, 0x34, 0x56, 0x0D, 0xAC});
        s.push_back(z);
        s.push_back(bytes({2, 0, 2, 3, 12, 0x00, 0x03, 0x1F, 0x00, 0xFF, 0xFF, 0x10}));
        // Settings texts.
        for (const char *t : {"\x03  -$7FFFFFFF",
                              "\x03"
                              "5,500",
                              "\x03"
                              "1.234,5",
                              "\x03$ffffffff", "\x03+12 "})
            s.push_back(t);
        // A settings file.
        s.push_back(std::string("\x04[Config]\nBenutzer=Trainer\nOffline=1\nBackup=1\nReorg=0\nLogfile=1\nSound=0\n"
                                "KS_Zero=412\nKS_KL=5.500\nSS_Sense=50\nTime_Paused=3\nCOM_Index=0\nController=1\n"
                                "COM1_Device=/dev/ttyUSB0\n[FormData]\nPFX=10\n"));
        return s;
    }();
    return all;
}

} // namespace

const std::string &seedInput(int index)
{
    return seeds()[static_cast<std::size_t>(index) % seeds().size()];
}

int seedInputCount()
{
    return static_cast<int>(seeds().size());
}

} // namespace fuzz
