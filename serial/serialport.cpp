#include "serial/serialport.h"

#include <exception>
#include <utility>
#include <vector>

#include "platform/gbkcodec.h"
#include "platform/settingsstore.h"
#include "serial/portwatcher.h"

namespace vx {

namespace {

struct Keyword {
  const char* text;  // UTF-8 here; compared as GBK bytes
  uint8_t value;
};

constexpr Keyword kStopBits[] = {
    {"1", ONESTOPBIT},
    {"1.5", ONE5STOPBITS},
    {"2", TWOSTOPBITS},
};

constexpr Keyword kParity[] = {
    {"  し", NOPARITY},        {"なし", NOPARITY},
    {"奇数", ODDPARITY},       {"きすう", ODDPARITY},     {"ODD", ODDPARITY},
    {"odd", ODDPARITY},        {"ＯＤＤ", ODDPARITY},     {"ｏｄｄ", ODDPARITY},
    {"偶数", EVENPARITY},      {"ぐうすう", EVENPARITY},  {"EVEN", EVENPARITY},
    {"even", EVENPARITY},      {"ＥＶＥＮ", EVENPARITY},  {"ｅｖｅｎ", EVENPARITY},
    {"マーク", MARKPARITY},    {"まーく", MARKPARITY},    {"MARK", MARKPARITY},
    {"mark", MARKPARITY},      {"ＭＡＲＫ", MARKPARITY},  {"ｍａｒｋ", MARKPARITY},
    {"スペース", SPACEPARITY}, {"すぺーす", SPACEPARITY}, {"SPACE", SPACEPARITY},
    {"space", SPACEPARITY},    {"ＳＰＡＣＥ", SPACEPARITY}, {"ｓｐａｃｅ", SPACEPARITY},
};

template <size_t N>
bool MatchKeyword(const Keyword (&table)[N], const std::string& text, uint8_t& value) {
  const auto bytes = gbk::FromUtf8(text);
  if (!bytes) return false;  // not expressible in GBK: equals no keyword
  for (const Keyword& k : table) {
    if (gbk::FromUtf8(k.text) == bytes) {
      value = k.value;
      return true;
    }
  }
  return false;
}

}  // namespace

bool StopBitsKeyword(const std::string& stopbit, uint8_t& stopBits) {
  return MatchKeyword(kStopBits, stopbit, stopBits);
}

bool ParityKeyword(const std::string& paritymode, uint8_t& parity) {
  return MatchKeyword(kParity, paritymode, parity);
}

Trs232c::Trs232c(HandOver& handover, DeviceFactory device, PortResolver resolve)
    : handover_(handover), makeDevice_(std::move(device)), resolve_(std::move(resolve)) {}

Trs232c::~Trs232c() {
  if (opened) {
    try {
      close();
    } catch (...) {
      // A handler failed while the port was shutting down; the port is closed regardless.
    }
  }
}

bool Trs232c::open() {
  if (opened) return false;
  const std::string path =
      resolve_ ? resolve_(portname) : SettingsStore().DevicePath(portname);
  std::unique_ptr<SerialDevice> dev =
      makeDevice_ ? makeDevice_() : std::make_unique<PosixSerialDevice>();
  if (!dev || path.empty() || !dev->Open(path)) return false;

  auto fail = [&dev] {
    dev->Purge(PURGE_TXABORT | PURGE_RXABORT);
    dev->Close();
    return false;
  };
  if (!dev->SetupQueues(rxbuffsize, txbuffsize)) return fail();
  if (!dev->GetState(dcb)) return fail();
  dcb.BaudRate = static_cast<uint32_t>(bps);
  StopBitsKeyword(stopbit, dcb.StopBits);
  ParityKeyword(paritymode, dcb.Parity);
  dcb.ByteSize = static_cast<uint8_t>(charbit & 0xFF);
  dcb.Flags = static_cast<uint32_t>(flowflag);
  if (XonLim != 0) dcb.XonLim = static_cast<uint16_t>(XonLim & 0xFFFF);
  if (XoffLim != 0) dcb.XoffLim = static_cast<uint16_t>(XoffLim & 0xFFFF);
  if (XonChar != 0) dcb.XonChar = XonChar;
  if (XoffChar != 0) dcb.XoffChar = XoffChar;
  if (ErrorChar != 0) dcb.ErrorChar = ErrorChar;
  if (EofChar != 0) dcb.EofChar = EofChar;
  if (EvtChar != 0) dcb.EvtChar = EvtChar;
  if (!dev->SetState(dcb)) return fail();

  timeouts.ReadIntervalTimeout = static_cast<uint32_t>(readinterval);
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = static_cast<uint32_t>(rxtimeout);
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = static_cast<uint32_t>(txtimeout);
  if (!dev->SetTimeouts(timeouts)) return fail();

  evtmask = 0;
  if (OnBREAK) evtmask |= EV_BREAK;
  if (OnCTS) evtmask |= EV_CTS;
  if (OnDSR) evtmask |= EV_DSR;
  if (OnERR) evtmask |= EV_ERR;
  if (OnRING) evtmask |= EV_RING;
  if (OnRLSD) evtmask |= EV_RLSD;
  if (OnRXCHAR || OnPACKET) evtmask |= EV_RXCHAR;
  if (OnRXFLAG) evtmask |= EV_RXFLAG;
  if (OnTXEMPTY) evtmask |= EV_TXEMPTY;
  dev->SetMask(evtmask);
  dev->Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);

  hcomm = std::move(dev);
  usethread = evtmask != 0;
  if (usethread) {
    commthread = std::make_unique<tcommthread>(true, hcomm.get(), this, handover_);
    commthread->Resume();
  }
  opened = true;
  if (OnOpen) {
    auto h = OnOpen;
    h();
  }
  return true;
}

bool Trs232c::close() {
  if (!opened) return false;
  // From inside a handler the watcher is blocked on that very handler: waiting for it to end
  // would wait forever.
  if (dispatching_ > 0) return false;
  hcomm->Purge(PURGE_TXABORT | PURGE_RXABORT);
  std::exception_ptr failure;
  if (usethread && commthread) {
    commthread->Terminate();
    hcomm->SetMask(0);  // ends the pending wait
    try {
      commthread->WaitFor();
    } catch (...) {
      failure = std::current_exception();
    }
    commthread.reset();
  }
  opened = false;
  if (OnClose) {
    auto h = OnClose;
    try {
      h();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  const bool ok = hcomm->Close();
  hcomm.reset();
  if (failure) std::rethrow_exception(failure);
  return ok;
}

bool Trs232c::write(const uint8_t* buffer, int32_t count) {
  if (!opened) return false;
  return hcomm->Write(buffer, count, txtimeout);
}

bool Trs232c::read(uint8_t* buffer, int32_t count) {
  if (!opened) return false;
  return hcomm->Read(buffer, count, rxtimeout);
}

int32_t Trs232c::rxcount() {
  if (!opened) return -1;
  return hcomm->InQueue();
}

std::unique_ptr<Trs232c> MakeRs232c1(HandOver& handover, Trs232c::DeviceFactory device,
                                     Trs232c::PortResolver resolve) {
  auto c = std::make_unique<Trs232c>(handover, std::move(device), std::move(resolve));
  c->charbit = 8;
  c->stopbit = "1";
  c->bps = 9600;
  c->portname = "COM1";
  c->rxbuffsize = 2048;
  c->txbuffsize = 1024;
  c->readinterval = 0;
  c->txtimeout = 30000;
  c->rxtimeout = 30000;
  c->paritymode = "even";
  c->flowflag = 4099;
  c->packetsize = 0;
  c->XonLim = 0;
  c->XoffLim = 0;
  c->XonChar = 0x13;
  c->XoffChar = 0x11;
  c->ErrorChar = 0;
  c->EofChar = 0;
  c->EvtChar = 0;
  return c;
}

}  // namespace vx
