// Sound cues, played from the program's own directory.
#include "platform/toolkit/system.h"
#include "vardino/unit1.h"
#include "vardino/visualcues.h"

void PlayCue(const QString& name, std::int32_t pressed)
{
    // The cues lie beside the program file, wherever the program was started from.
    SetCurrentDir(ExtractFilePath(ProgramFileName()));
    TMediaPlayer* player = Form1->MediaPlayer1;
    player->FileName = name;
    player->AutoRewind = true;
    try {
        player->Open();
        player->Wait = true;
        // Seen as well as heard: the sign appears as the sound starts, or at once
        // when no sound could be played.
        if (VisualCuesOn())
            ShowCueSign(name, pressed);
        player->Play();
        if (player->Error() != 0 && !VisualCuesOn())
            ShowCueSign(name, pressed);
    } catch (...) {
        player->Close();
        throw;
    }
    player->Close();
}
