// Sound cues, played from the program's own directory.
#include "system.h"
#include "unit1.h"

void PlayCue(const QString& name)
{
    // The cues lie beside the program file, wherever the program was started from.
    SetCurrentDir(ExtractFilePath(ProgramFileName()));
    TMediaPlayer* player = Form1->MediaPlayer1;
    player->FileName = name;
    player->AutoRewind = true;
    try {
        player->Open();
        player->Wait = true;
        player->Play();
    } catch (...) {
        player->Close();
        throw;
    }
    player->Close();
}
