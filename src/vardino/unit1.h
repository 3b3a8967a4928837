#pragma once
// The main window: the number line, the exercise, the score box and the settings.
// The window is the model: every piece of state lives in a control property, and
// every handler reads it back from there.
#include "platform/toolkit/forms.h"
#include "platform/sound/mediaplayer.h"

#include <array>
#include <cstdint>

class TForm1 : public TForm {
    Q_OBJECT
public:
    TForm1();

    TPanel* Panel1;
    TEdit* Edit1; // first operand, decimal
    TButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9, *Button10,
        *Button11, *Button12, *Button13, *Button14, *Button15, *Button16;
    TLabel* Label1;
    TMediaPlayer* MediaPlayer1;
    TPanel* Panel2;
    TImage* Image1; // happy face
    TImage* Image2; // sad face
    TEdit* Edit2;   // right results
    TEdit* Edit3;   // wrong results
    TImage* Image3; // arrowhead at the line's right end
    TLabel* Label2;
    TBitBtn* BitBtn1; // "&Chiudi": closes the window
    TLabel* Label3;
    TImage* Image4; // mascot
    TImage* Image5; // red marker under the first operand
    TImage* Image6; // blue marker under a right result
    TGroupBox* GroupBox1;
    TRadioButton* RadioButton1; // checked: addition
    TRadioButton* RadioButton2;
    TEdit* Edit4;   // signed second operand; hidden means phase 1, shown phase 2
    TLabel* Label4; // "OPERATORE", shown and hidden with Edit4
    TButton *Button17, *Button18, *Button19, *Button20, *Button21;
    TBitBtn* BitBtn2; // "Azzera": the cancel button, Esc resets the counters
    TGroupBox* GroupBox2;
    TEdit* Edit5; // highest number, the only field the pupil types into
    TBitBtn* BitBtn3;
    TLabel* Label5;
    // With a lesson only (null without one): its progress and title, and the summary.
    TLabel* Label6 = nullptr; // "Esercizio 3 di 10"
    TLabel* Label7 = nullptr; // the lesson's title
    TPanel* Panel3 = nullptr; // the summary, shown once the lesson is done
    TLabel *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr;
    TBitBtn* BitBtn4 = nullptr; // "Ancora": the same lesson again
    TBitBtn* BitBtn5 = nullptr; // "&Chiudi" on the summary; hidden in a kiosk

    void FormCreate(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void Button5Click(TObject* Sender);
    void Button6Click(TObject* Sender);
    void Button7Click(TObject* Sender);
    void Button8Click(TObject* Sender);
    void Button9Click(TObject* Sender);
    void Button10Click(TObject* Sender);
    void Button11Click(TObject* Sender);
    void Button12Click(TObject* Sender);
    void Button13Click(TObject* Sender);
    void Button14Click(TObject* Sender);
    void Button15Click(TObject* Sender);
    void Button16Click(TObject* Sender);
    void RadioButton1Click(TObject* Sender);
    void RadioButton2Click(TObject* Sender);
    void BitBtn2Click(TObject* Sender);
    void Button17Click(TObject* Sender);
    void Button18Click(TObject* Sender);
    void Button19Click(TObject* Sender);
    void Button20Click(TObject* Sender);
    void Button21Click(TObject* Sender);
    void BitBtn3Click(TObject* Sender);
    void BitBtn4Click(TObject* Sender);

    // The number line's buttons, Button1 (number 0) to Button21 (number 20).
    std::array<TButton*, 21> NumberButtons() const;

    // The lesson's controls, once a lesson has loaded them.
    void FindLessonControls();

private:
    void FindControls();
    void BindEvents();
};

extern TForm1* Form1;

// Exercise: draws a first operand p and a signed second operand q within the highest
// number of Edit5, for the operation of RadioButton1; writes them into Edit1 and Edit4.
void PickOperands(std::int32_t& p, std::int32_t& q);
void ShowExercise(std::int32_t p, std::int32_t q);
// The line as long as the highest number asks: Panel1's width and the arrowhead Image3.
void FitLine(std::int32_t highest);

// Strict conversion of a field's text; raises EConvertError when it is no integer.
std::int32_t TextToInteger(const QString& text);
QString IntegerToText(std::int32_t value);

// The random source of the draw.
void Reseed();
std::int32_t RandomBelow(std::int32_t n);
// The random state, exposed for tests of the generator.
extern std::uint32_t RandSeed;

// Judges a press of the number t ("0" to "20") on the line.
void NumberPressed(const QString& t);

// Plays a sound file from the program's directory to its end; its sign on the
// window, where one is to be seen, marks the number pressed (-1: none).
void PlayCue(const QString& name, std::int32_t pressed = -1);

// What a pupil who cannot see the window hears from the screen reader, read from
// the window as it is when called; Italian, numbers as digits. Each handler
// announces one of them once its work is done.
QString ExercisePhrase();          // the first operand to find on the line
QString OperationPhrase();         // the first operand found: the operation and the second operand
QString VerdictPhrase(bool right); // a result judged: the verdict, its counter, the next exercise
QString HopsPhrase();              // a wrong result shown by hops: the verdict, its counter, the way to the result
QString TryAgainPhrase();          // a wrong first operand
QString CountersResetPhrase();     // both counters back at 0
QString NewExercisePhrase();       // a new exercise after a change of the settings
QString StandingPhrase();          // what the pupil is to do now, for a screen reader that just came up
QString SummaryPhrase();           // a lesson's summary, whole
