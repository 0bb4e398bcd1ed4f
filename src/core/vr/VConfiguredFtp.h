// The FTP server of the preferences as a deployment target: the turntable page, the queue's jobs
// and command-line renders all start from it.
#pragma once

#include "VConfigurationContext.h"
#include "VVRFtpSettings.h"

// An empty target when there is no configuration.
inline VVRFtpSettings configuredFtpSettings(const VConfigurationContext* configuration)
{
    VVRFtpSettings configured;
    if (!configuration)
        return configured;
    configured.host = configuration->ftpHost;
    configured.port = configuration->ftpPort;
    configured.remoteRoot = configuration->ftpRemoteRoot;
    configured.username = configuration->ftpUsername;
    configured.password = configuration->ftpPassword;
    configured.confirm = configuration->ftpConfirm;
    configured.genTag = configuration->ftpGenTag;
    return configured;
}
