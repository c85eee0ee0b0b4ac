#include "Classes/Cloud/Header/LocalBookDownloadManager.h"
