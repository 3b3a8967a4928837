#pragma once
// A media player for short sounds: open a file by its bare name from the current
// directory, play it to its end while the call blocks, close it again.
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>

class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit TMediaPlayer(QObject* owner);
    ~TMediaPlayer() override;

    QString FileName;
    bool AutoRewind = true;
    // Set by the caller after Open: the next Play returns only when the sound has ended.
    bool Wait = false;

    // Identifier of the open device; 0 while closed.
    std::uint32_t DeviceID() const { return FDeviceID; }
    // Result of the last command: 0 for success.
    int Error() const { return FError; }
    // Samples of the open sound, in the device's format; 0 while closed.
    std::uint32_t LengthInBytes() const { return FLength; }

    // Loads FileName; raises EMCIDeviceError with a readable sentence when no device can
    // play it. A player left open by a failed close is closed first.
    void Open();
    // Plays from the start. Without a usable audio output the play fails silently,
    // leaving its code in Error().
    void Play();
    // Closes the player at once; sends nothing when none is open. The audio output
    // is let go from the event loop, after a waited-for sound's last samples have
    // played out; a sound of the same format played before that plays on through it.
    void Close();
    // Lets go at once (after its last samples) an audio output a player closed and
    // the event loop has not yet let go. Any other use of SDL's audio in this
    // process comes after it.
    static void FinishRelease();
    // Sets what the sound server reads from the environment; called at the start
    // of the program, before any thread is started.
    static void PrepareEnvironment();

private:
    std::uint32_t FDeviceID = 0;
    int FError = 0;
    std::uint8_t* FBuffer = nullptr;
    std::uint32_t FLength = 0;
    struct Format;
    Format* FFormat = nullptr;
    std::uint32_t FPosition = 0;
    // The audio output Play acquired from the shared cue output, this player's
    // until it gives it back there (at its next Play or its Close), and the start
    // of SDL's audio that opened it.
    std::uint32_t FAudio = 0;
    std::uint64_t FAudioStart = 0;
    // When the waited-for sound of FAudio has played out of the output's buffer.
    std::chrono::steady_clock::time_point FPlayedOut;
};
