// The app's mail composer: the platform's, kept apart so the app can style it.
#pragma once

#include "Platform/Media/Header/MessageUI.h"

class QVMailComposeViewController : public MFMailComposeViewController {
  NS_CLASS(QVMailComposeViewController, MFMailComposeViewController)
};
