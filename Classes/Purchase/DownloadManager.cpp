#include "Classes/Purchase/Header/DownloadManager.h"
