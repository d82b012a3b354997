#pragma once

#include "MessageBox.h"

namespace quarnel::shell {

// The program's message-box handler: a modal QMessageBox with the request's
// text (shown as plain text, never as markup), title, icon and buttons.
MsgResult showQtMessageBox(const MessageBoxRequest& request);

} // namespace quarnel::shell
