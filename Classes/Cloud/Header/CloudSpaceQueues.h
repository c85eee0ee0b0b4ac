// The two cloud-space queues of each library, installed from above: the
// library maker is wrapped so every library gets its download and upload
// queue, and the shell's steps reach them here.
#pragma once

#include "Classes/Cloud/Header/LocalBookDownloadManager.h"
#include "Classes/Cloud/Header/LocalBookUploadManager.h"

namespace CloudSpaceQueues {

// Wraps the library maker registered now (call after it).
void registerWithAccountManager();
// The signed-in user's queues; nil without a library or queue.
Ref<LocalBookDownloadManager> downloads();
Ref<LocalBookUploadManager> uploads();
// Post-launch: side-loaded books left downloading go to the download
// queue again, their store id read back from the temporary book id.
void requeueInterruptedDownloads();
// Background time ran out / the app is back.
void suspendAll();
void resumeAll();

}  // namespace CloudSpaceQueues
