// Where outline items and links lead: a place in this document, another
// file, a program, a URI or a viewer operation. Actions are only read and
// reported; carrying one out is the caller's choice.
#pragma once

#include <cstdint>
#include <string>

class DLCatalog;
class OLObject;

enum DLActionType : int32_t {
  DL_ACTION_UNKNOWN = 0,
  DL_ACTION_GOTO = 1,
  DL_ACTION_GOTOR = 2,
  DL_ACTION_LAUNCH = 3,
  DL_ACTION_URI = 4,
  DL_ACTION_NAMED = 5,
};

enum DLDestFit : int32_t {
  DL_FIT_XYZ = 0,
  DL_FIT_FIT = 1,
  DL_FIT_H = 2,
  DL_FIT_V = 3,
  DL_FIT_R = 4,
  DL_FIT_B = 5,
  DL_FIT_BH = 6,
  DL_FIT_BV = 7,
};

// Sizes of the info records' text fields, terminator included.
inline constexpr int32_t kActionFileChars = 1024;
inline constexpr int32_t kActionUriChars = 2048;

struct QVP_DEST_INFO {
  int32_t fit;
  int32_t page;  // 1-based
  double left;
  double bottom;
  double right;
  double top;
  uint8_t hasLeft;
  uint8_t hasTop;
  uint8_t hasRight;
  uint8_t hasBottom;
  float zoom;
};

struct QVP_GOTOR_INFO {
  uint8_t newWindow;
  wchar_t file[kActionFileChars];
  QVP_DEST_INFO dest;
};

struct QVP_LAUNCH_INFO {
  int32_t reserved;
  wchar_t file[kActionFileChars];
  wchar_t parameters[kActionFileChars];
};

struct QVP_URI_INFO {
  wchar_t uri[kActionUriChars];
  wchar_t text[kActionUriChars];
};

// An explicit destination: a page and a view of it.
struct DLDestination {
  int32_t fit = DL_FIT_XYZ;
  uint8_t byReference = 0;
  int32_t page = 0;  // object number, or the 0-based page number
  int32_t generation = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;
  double zoom = 0;
  uint8_t hasLeft = 0;
  uint8_t hasTop = 0;
  uint8_t hasRight = 0;
  uint8_t hasBottom = 0;
  uint8_t valid = 0;

  // An array, or a dictionary's /D array: 1 and a valid record, else 0.
  static int32_t Parse(DLDestination* record, OLObject* object);
};

class DLAction {
 public:
  virtual ~DLAction() = default;
  virtual int32_t GetType() = 0;
  // 1 filled (the record's layout follows the type), 0 not.
  virtual int32_t GetInfo(void* record) = 0;
  // The explicit destination of a go-to action; null for other kinds.
  virtual DLDestination* GetDestination() { return nullptr; }

  // A new action for an action dictionary, or null.
  static DLAction* Create(OLObject* dict, DLCatalog* catalog, const char* base);
};

class DLActionGoTo : public DLAction {
 public:
  explicit DLActionGoTo(DLCatalog* catalog) : catalog_(catalog) {}
  ~DLActionGoTo() override { delete dest_; }
  int32_t GetType() override { return DL_ACTION_GOTO; }
  int32_t GetInfo(void* record) override;
  DLDestination* GetDestination() override;
  // A destination or an action dictionary (its /D).
  virtual void Load(OLObject* object);

  // An action for a /Dest value.
  static DLActionGoTo* FromDestination(OLObject* dest, DLCatalog* catalog);

  const std::string& GetName() const { return name_; }
  bool IsNamed() const { return named_ != 0; }

 protected:
  DLDestination* dest_ = nullptr;
  std::string name_;
  uint8_t named_ = 0;
  DLCatalog* catalog_;
};

class DLActionGoToR : public DLActionGoTo {
 public:
  explicit DLActionGoToR(DLCatalog* catalog) : DLActionGoTo(catalog) {}
  int32_t GetType() override { return DL_ACTION_GOTOR; }
  int32_t GetInfo(void* record) override;
  void SetFileSpec(OLObject* fileSpec);
  void SetNewWindow(bool on) { newWindow_ = on ? 1 : 0; }
  const std::string& GetFileName() const { return fileName_; }

 private:
  OLObject* fileSpec_ = nullptr;
  std::string fileName_;  // UTF-8
  uint8_t newWindow_ = 1;
};

class DLActionLaunch : public DLAction {
 public:
  int32_t GetType() override { return DL_ACTION_LAUNCH; }
  int32_t GetInfo(void* record) override;
  virtual void ParseFileSpec(OLObject* fileSpec, std::string* out);
  void Fill(OLObject* dict);
  const std::string& GetFile() const { return file_; }
  const std::string& GetParameters() const { return parameters_; }

 private:
  std::string file_;
  std::string parameters_;
};

class DLActionLinkURI : public DLAction {
 public:
  explicit DLActionLinkURI(std::string uri) : uri_(std::move(uri)) {}
  int32_t GetType() override { return DL_ACTION_URI; }
  int32_t GetInfo(void* record) override;
  const std::string& GetUri() const { return uri_; }

 private:
  std::string uri_;
};

class DLActionNamed : public DLAction {
 public:
  explicit DLActionNamed(std::string name) : name_(std::move(name)) {}
  int32_t GetType() override { return DL_ACTION_NAMED; }
  int32_t GetInfo(void* record) override { return record != nullptr ? 1 : 0; }
  const std::string& GetName() const { return name_; }

 private:
  std::string name_;
};

class DLActionUnknown : public DLAction {
 public:
  explicit DLActionUnknown(std::string kind) : kind_(std::move(kind)) {}
  int32_t GetType() override { return DL_ACTION_UNKNOWN; }
  int32_t GetInfo(void* record) override { return record != nullptr ? 1 : 0; }
  const std::string& GetKind() const { return kind_; }

 private:
  std::string kind_;
};

// A destination's 1-based page in the catalog's document; 0 when it names
// no page of it.
int32_t DLDestinationPage(const DLDestination* dest, DLCatalog* catalog);
