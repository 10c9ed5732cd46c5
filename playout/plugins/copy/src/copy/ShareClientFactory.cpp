/*
 * Builds the SMB client for one host, with credentials read from a file in the program folder if a
 * frame is given.
 */
#include "Dupliq/copy/ShareClientFactory.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include "PlatformShares/CSmbShareClient.h"
#include "PlatformShares/ShareCredentials.h"

namespace ps = platform::shares;

namespace dupliq {

std::shared_ptr<ps::IShareClient> MakeShareClient(CDCBaseOutFrame* frame, const QString& host)
{
    ps::ShareCredentials credentials;
    // Without a frame there is neither a program folder nor a log, so the client gets the
    // default-constructed credentials.
    if (frame != nullptr) {
        const QString path = frame->GetProgramFolder() + QLatin1Char('/') + QLatin1String(ps::kCredentialFileName);
        std::string reason;
        const auto read = ps::ReadShareCredentials(path.toStdString(), host.toStdString(), credentials, reason);
        if (read == ps::CredentialRead::Refused)
            frame->LogWriteWarningW(0, QStringLiteral("Dupliq"),
                                    QStringLiteral("%1 refused: %2").arg(path, QString::fromStdString(reason)));
    }
    return std::make_shared<ps::CSmbShareClient>(credentials);
}

}  // namespace dupliq
