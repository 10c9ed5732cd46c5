#pragma once
// The settings library's entry: runs the modal settings dialog over the playout host frame and
// returns when it ends (QDialog::Accepted or Rejected). `channel` is not read (the program passes
// its programme channel); `hostFrame` is the program's CDCBaseOutFrame.
int ShowKnobwerkDlg(void* channel, void* hostFrame);
