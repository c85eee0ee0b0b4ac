#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"

bool QVEIsImageBlockNodeType(unsigned nodeType) {
  switch (nodeType) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 7:
    case 10:
    case 11:
      return true;
    default:
      return false;
  }
}
