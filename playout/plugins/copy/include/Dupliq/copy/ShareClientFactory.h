#pragma once
// The share client of one playout server: SMB with the account that "Dupliq.cred" beside
// "Airvane.cfg" gives for the host (or its "[default]"). A file that others may read is refused with
// a log line and the client goes on without an account; the password never reaches a log.
#include <QString>

#include <memory>

class CDCBaseOutFrame;
namespace platform::shares {
class IShareClient;
}

namespace dupliq {
std::shared_ptr<platform::shares::IShareClient> MakeShareClient(CDCBaseOutFrame* frame, const QString& host);
}
