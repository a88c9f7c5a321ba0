#pragma once

// Shows the operator notices of code without a screen (core/operatornotice.h)
// in the message boxes: a warning runs gpWarnBox modally until Confirm, a
// warning without waiting shows gpWarnBox and returns at once, a question
// runs gpChooseBox and answers yes only for a result of 1. A box that does not
// exist yet leaves the text to the file log (a question then answers no).
// The main window installs it once the boxes exist. GUI thread only.
void InstallOperatorNoticeBoxes();
