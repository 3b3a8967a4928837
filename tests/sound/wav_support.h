#pragma once
// What the sound tests need to know about WAV files and about what the disk output
// recorded, read independently of the player.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <optional>

struct WavFile {
    int Encoding = 0; // 1: integer PCM
    int Channels = 0;
    int Rate = 0;
    int ByteRate = 0;
    int Bits = 0;
    QByteArray Data;

    double LengthMs() const { return ByteRate > 0 ? Data.size() * 1000.0 / ByteRate : 0.0; }
    char Silence() const { return Bits == 8 ? char(0x80) : char(0); }
};

// Reads a RIFF WAV file chunk by chunk; nothing when it is none or is cut short.
inline std::optional<WavFile> ReadWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    auto u16 = [&](qsizetype at) { return int(qFromLittleEndian<quint16>(bytes.constData() + at)); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    WavFile wav;
    bool format = false, data = false;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = u32(at + 4);
        const qsizetype body = at + 8;
        if (body + qsizetype(size) > bytes.size())
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            wav.Encoding = u16(body);
            wav.Channels = u16(body + 2);
            wav.Rate = int(u32(body + 4));
            wav.ByteRate = int(u32(body + 8));
            wav.Bits = u16(body + 14);
            format = true;
        } else if (id == "data") {
            wav.Data = bytes.mid(body, size);
            data = true;
        }
        at = body + size + (size & 1);
    }
    if (!format || !data)
        return std::nullopt;
    return wav;
}

// A plain 44-byte header followed by the given samples.
inline QByteArray MakeWav(int encoding, int channels, int rate, int bits, const QByteArray& data)
{
    QByteArray out;
    auto put16 = [&](int v) {
        char b[2];
        qToLittleEndian<quint16>(quint16(v), b);
        out.append(b, 2);
    };
    auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        out.append(b, 4);
    };
    const int blockAlign = channels * bits / 8;
    out.append("RIFF");
    put32(quint32(36 + data.size()));
    out.append("WAVEfmt ");
    put32(16);
    put16(encoding);
    put16(channels);
    put32(quint32(rate));
    put32(quint32(rate * blockAlign));
    put16(blockAlign);
    put16(bits);
    out.append("data");
    put32(quint32(data.size()));
    out.append(data);
    return out;
}

// Empty when the recording holds the sound's samples whole and in one piece, times
// over, with nothing but silence before, between and after them (the output may run
// a moment before the sound reaches it, and its last buffer is padded); otherwise
// what is wrong.
inline QString CheckRecording(const QString& recordingPath, const WavFile& wav, int times = 1)
{
    QFile file(recordingPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("nothing was recorded in %1").arg(recordingPath);
    const QByteArray recording = file.readAll();
    const auto silent = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (recording[i] != wav.Silence())
                return false;
        return true;
    };
    qsizetype end = 0;
    for (int time = 1; time <= times; ++time) {
        const qsizetype at = recording.indexOf(wav.Data, end);
        if (wav.Data.isEmpty() || at < 0)
            return QStringLiteral("the recording (%1 bytes) does not hold the sound's %2 bytes in one piece%3")
                .arg(recording.size())
                .arg(wav.Data.size())
                .arg(times > 1 ? QStringLiteral(" (play %1 of %2)").arg(time).arg(times) : QString());
        if (!silent(end, at))
            return QStringLiteral("the recording has sound before the cue (%1 bytes ahead of it)").arg(at - end);
        end = at + wav.Data.size();
    }
    if (!silent(end, recording.size()))
        return QStringLiteral("the recording has sound after the cue");
    return QString();
}
