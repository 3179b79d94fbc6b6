#pragma once

// A port system for tests that walk the simulator's menus on a fast clock. A key press
// lasts a second of the program's clock, most of it after its key code is out, when
// nothing is awaited; a reply may take a second too. A clock ten times as fast also
// gives the simulator a tenth of a second to answer, which a loaded machine does not
// always grant it. Through these ports the running clock goes at real speed whenever
// the program waits for the simulator (from every request and handshake it sends) and
// at `fastRate` only once a key code is out, until the next request. The program's
// deadlines are then its own, and a walk of forty presses still takes a fraction of
// forty seconds. The ports themselves are the real ones, passed through.

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>

#include "core/controller/raw_data.h"
#include "core/serial/comm_port.h"
#include "support/test_clock.h"

class TKeyPacedPorts final : public IPortSystem {
 public:
  TKeyPacedPorts(IPortSystem& ports, TRunningClock& clock, double fastRate)
      : ports_(ports), clock_(clock), fastRate_(fastRate) {
    clock_.SetRate(1);
  }

  std::unique_ptr<TCommPort> Open(const QString& name) override {
    return std::make_unique<TPacedPort>(ports_.Open(name), *this);
  }
  bool PortAvailable(const QString& name) override { return ports_.PortAvailable(name); }

 private:
  // A key code (sent after the handshake's reply) asks for no answer; anything else
  // does.
  void Sending(const QByteArray& bytes) {
    const bool keyCode = bytes.size() == 1 && quint8(bytes[0]) <= TRawData::kKeyMenu;
    clock_.SetRate(keyCode ? fastRate_ : 1);
  }

  class TPacedPort final : public TCommPort {
   public:
    TPacedPort(std::unique_ptr<TCommPort> port, TKeyPacedPorts& owner) : port_(std::move(port)), owner_(owner) {}
    bool IsInvalid() const override { return port_->IsInvalid(); }
    bool SetBaudRate(int value) override { return port_->SetBaudRate(value); }
    bool SetByteSize(int value) override { return port_->SetByteSize(value); }
    bool SetStopBits(int value) override { return port_->SetStopBits(value); }
    bool SetParity(int value) override { return port_->SetParity(value); }
    void Send(const QByteArray& bytes, int replyLength = 0) override {
      owner_.Sending(bytes);
      port_->Send(bytes, replyLength);
    }
    QByteArray TakeReceived() override { return port_->TakeReceived(); }
    void Close() override { port_->Close(); }

   private:
    std::unique_ptr<TCommPort> port_;
    TKeyPacedPorts& owner_;
  };

  IPortSystem& ports_;
  TRunningClock& clock_;
  double fastRate_;
};
