// What the Internet and FTP natives reach of the game: the lists that keep
// the objects scripts create. The application shell implements it and installs
// it while a game exists; without one the natives create nothing.
#pragma once
#include <cstdint>

class FTP;
class Internet;
class QEN_ScriptContext;

class InternetHost {
 public:
  virtual ~InternetHost() = default;

  virtual Internet* NewInternet(QEN_ScriptContext* context) = 0;
  // A null or unlisted object only logs "Internet_Delete :: handle it was deleted!".
  virtual void DeleteInternet(Internet* internet) = 0;
  virtual FTP* NewFTP(int32_t system, QEN_ScriptContext* context) = 0;
  // The object leaves the list at once and is destroyed by the next release pass.
  virtual void DeleteFTP(FTP* ftp) = 0;
};

void SetInternetHost(InternetHost* host);
InternetHost* GetInternetHost();
