#include "Classes/Tts/Header/TtsController.h"
