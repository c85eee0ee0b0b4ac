// The Data kit: SQLite, XML DOM, JSON, ZIP, and Foundation's property lists.
#pragma once

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Platform/Data/Header/XMLDocument.h"
#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
