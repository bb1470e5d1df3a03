#pragma once
// The licence-agreement window: the end-user licence agreement in a read-only text area, "Decline" and
// "Accept" below it. The main window's start shows it, after reading the preferences, while the stored answer
// is empty or "Declined":
//
//     if (!WindowEULA::AskAtStart(this))
//         return; // declined: the program is quitting
//
// Accept records "Accepted" in Module1::Eula (the preferences keep it from their next write) and hides the
// window; Decline closes the update window and quits the program with exit code 0, leaving the answer as it
// was, so the next start asks again. Nothing else dismisses it: the title bar has no close button, a close
// request from the window system and the Escape key are refused.
#include "platform/widgets/Window.h"

class PushButton;
class TextArea;

class WindowEULA : public Window {
    Q_OBJECT
public:
    // The live licence window, or a new one built from its form when there is none (not shown yet).
    static WindowEULA* instance();
    static bool exists();

    // The agreement step of the main window's start: shows the window modally within parent while
    // Module1::Eula is empty, then again while it is "Declined" (any letter case), and closes it in the end.
    // False when Decline has asked the program to quit: the start goes no further.
    static bool AskAtStart(QWidget* parent);

    // The agreement as the window shows it: a title line, then paragraphs with an empty line between them,
    // lines ended by CR LF.
    static const QString& AgreementText();

    TextArea& TextAreaEULA_Text() const;
    PushButton& PushButtonEULA_decline() const;
    PushButton& PushButtonEULA_accept() const;

    // Runs the window modally over parent until it is hidden (Accept) or the program quits (Decline).
    void ShowModalWithin(QWidget* parent);
    // Ends the window for good (the start's last step); it cannot be closed otherwise.
    void CloseAnswered();

    void TextAreaEULA_Text_Open(TextArea& area);
    void PushButtonEULA_decline_Action(PushButton& button);
    void PushButtonEULA_accept_Action(PushButton& button);

    bool Event_KeyDown(const QString& key) override;
    bool Event_CancelClose(bool appQuitting) override;

private:
    WindowEULA();
    bool mayClose_ = false;
};
