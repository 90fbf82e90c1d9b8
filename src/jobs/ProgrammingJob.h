#pragma once

#include "core/BusJobState.h"
#include "core/Clock.h"
#include "core/Feedback.h"
#include "jobs/BusJobs.h"
#include "mbus/Addressing.h"
#include "mbus/MbusLink.h"
#include "mbus/Programming.h"
#include "serial/PortControl.h"
#include "table/DeviceTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

namespace tarvio {

// The controls of "Main counter settings" and "Counter Tarrifs" as the
// programming job reads them. The combo boxes' texts are what their change
// handlers last kept.
struct ProgrammingControls {
  QString Combo_medium;
  QString Combo_unit;
  QString Combo_volume;
  QString Combo_mbus_baud;
  QString Combo_mbus_parity;
  QString Combo_mbus_pulse;
  std::array<QString, 4> Edit_start_time;  // tariffs 1 to 4
  std::array<QString, 4> Edit_duration;
};

// The items of the group's combo boxes, in list order.
struct ProgrammingChoices {
  static const QStringList& Media();
  static const QStringList& Units();
  static const QStringList& Volumes();
  static const QStringList& BaudRates();
  static const QStringList& Parities();     // "Not changed", "Odd", "Even", "None"
  static const QStringList& PulseWidths();  // "Not changed", "5ms", ... "100ms"
  // The unit that a medium proposes: "Wh", "l", "kJ", or "N/A" for any other
  // text.
  static QString ProposedUnit(const QString& medium);
};

// Batch programming of the maker's counters on Timer_program: one setting at
// a time goes to every checked row of the device table. The send tick sends
// the step's telegram to the row's primary address; the check tick one
// response delay later checks the answer, and a valid reply refreshes the
// row. The job walks to the end of the table; no button stops it.
class ProgrammingJob : public BusJob {
 public:
  enum Step {
    kNone = 0,
    kSetMedium = 1,
    kUnitAndVolume = 2,
    kBaud = 3,
    kParity = 4,
    kPulseWidth = 5,
    kLock = 6,
    kSetDate = 7,
    kUnlock = 8,
    kTariffs = 9,
  };

  ProgrammingJob(DeviceTable& tables, BusJobState& job, MbusLink& mbus, Programming& programming,
                 Addressing& addressing, SerialPort& comm, const PortControl& port,
                 Feedback& feedback, JobTimer& timer, BusJobs& busJobs);

  // The starters: each runs its checks, prepares its value and starts the
  // job from row 1 (a running programming job starts again with the new
  // step).
  void Butt_set_mediumClick();  // "Set medium"
  void Butt_typeClick();        // "Set Unit and Volume"
  void Butt_baudClick();        // "Change baud"
  void Butt_parityClick();      // "Change parity"
  void Butt_pulseClick();       // "Pulse width"
  void Butt_lockClick();        // "Lock"
  void Butt_set_dateClick();    // "Set date"
  void Butt_unlockClick();      // "Unlock" (not shown in the window)
  void BitBtn27Click();         // "Write" (the tariff plan)
  void Timer_programTimer();

  // The combo boxes' change handlers. The ones whose text must be an item
  // keep an item or the empty text; the medium proposes a unit.
  void Combo_mediumChange(const QString& text);
  void Combo_unitChange(const QString& text);
  void Combo_volumeChange(const QString& text);
  void Combo_mbus_baudChange(const QString& text);
  void Combo_mbus_parityChange(const QString& text);
  void Combo_mbus_pulseChange(const QString& text);

  QString BusJobName() const override { return QStringLiteral("the programming of counters"); }
  bool BusJobRunning() const override { return timer_.IsRunning(); }
  void AbortBusJob() override { Stop(); }

  ProgrammingControls controls;
  int Program_step = kNone;
  quint8 Medium_code = 0;
  quint8 Unit_vif = 0;
  quint8 Baud_code = 0;
  quint8 Parity_code = 0;
  quint8 Pulse_code = 0;
  QByteArray Tariff_data;

 private:
  // The common checks of the starters: the port (with the step's message)
  // and a table with something to program.
  bool PortOpen(const QString& message = "You are not connected to any serial port");
  bool TableEmpty() const;
  // Adds the line to the memo and puts it in the bus status panel.
  void Refuse(const QString& line);
  void Start(Step step);
  void Stop();
  void SendTick();
  void CheckTick();
  // Sends the step's telegram to `address`; false when the sender refused.
  bool SendStep(quint8 address, const QString& id);
  // The steps whose telegram a counter answers with a single E5.
  bool ExpectsAck() const { return Program_step == kBaud || Program_step == kLock; }

  DeviceTable& tables_;
  BusJobState& job_;
  MbusLink& mbus_;
  Programming& programming_;
  Addressing& addressing_;
  SerialPort& comm_;
  const PortControl& port_;
  Feedback& feedback_;
  JobTimer& timer_;
  BusJobs& busJobs_;
  // The address cell of the row the last send tick sent to; empty when it
  // sent nothing.
  QString sentTo_;
  // A log that cannot be written is shown once per run: its telegrams go
  // out all the same, and one message box per row would hold the job up.
  bool logFailureShown_ = false;
};

}  // namespace tarvio
