// The notices of the book download queues (the store's and the cloud
// space's), object the queue.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

// User info: "BookInfo".
inline constexpr NSConstantString DownloadManagerWillAddDownloadToQueueNotification{
    "DownloadManagerWillAddDownloadToQueueNotification"};
inline constexpr NSConstantString DownloadManagerDidStartDownloadNotification{
    "DownloadManagerDidStartDownloadNotification"};
// User info: "BookInfo", "ReceiveBytes", "LoadedBytes", "TotalBytes".
inline constexpr NSConstantString DownloadManagerDidReceiveBytesNotification{
    "DownloadManagerDidReceiveBytesNotification"};
inline constexpr NSConstantString DownloadManagerDidFinishDownloadNotification{
    "DownloadManagerDidFinishDownloadNotification"};
// User info: "BookInfo", and "Error" when a request failed.
inline constexpr NSConstantString DownloadManagerDidFailedDownloadNotification{
    "DownloadManagerDidFailedDownloadNotification"};
inline constexpr NSConstantString kDownloadBookInfoKey{"BookInfo"};
inline constexpr NSConstantString kDownloadReceiveBytesKey{"ReceiveBytes"};
inline constexpr NSConstantString kDownloadLoadedBytesKey{"LoadedBytes"};
inline constexpr NSConstantString kDownloadTotalBytesKey{"TotalBytes"};
inline constexpr NSConstantString kDownloadErrorKey{"Error"};
