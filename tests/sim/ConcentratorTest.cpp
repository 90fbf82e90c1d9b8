#include "sim/Concentrator.h"

#include "core/Errors.h"
#include "core/FakeClock.h"
#include "sim/Bus.h"
#include "sim/Network.h"
#include "sim/SimLink.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace tarvio::sim {
namespace {

using test::Hex;
using test::HexOf;

// One command after another, each with the answer it must get; the state the
// earlier ones left is what the later ones see.
TEST(SimConcentrator, AnswersEachCommandAndKeepsWhatWasSet) {
  Concentrator kvx;
  kvx.id = 61000001;
  struct Step {
    const char* command;
    const char* answer;
  };
  const Step steps[] = {
      {"GET ADDR",
       "\x02"
       "ADDR=\x03\r\n"},
      {"SET UNIT=12,2", "NO ENTRY\r\n"},
      {"SET ENTR=12", "OK\r\n"},
      {"SET ENTR=007", "OK\r\n"},
      {"SET ENTR=251", "ERROR\r\n"},
      {"SET ENTR=0", "ERROR\r\n"},
      {"SET ENTR=", "ERROR\r\n"},
      {"SET UNIT=12,2", "OK\r\n"},
      {"SET UNIT=7,", "OK\r\n"},
      {"SET UNIT=12,4", "ERROR\r\n"},
      {"SET CONM=12,1000", "OK\r\n"},
      {"SET CONM=12,10000", "ERROR\r\n"},
      {"SET COND=12,0", "ERROR\r\n"},
      {"SET COND=12,10", "OK\r\n"},
      {"SET INIT=12,123.5", "OK\r\n"},
      {"SET INIT=12,1.2.3", "ERROR\r\n"},
      {"SET NUMB=12,1", "OK\r\n"},
      {"SET NUMB=7,2", "OK\r\n"},
      {"SET NUMB=12,1234", "ERROR\r\n"},
      {"SET TEXT=12,Hall, 2nd floor", "OK\r\n"},
      {"SET TEXT=12,123456789012345678901", "ERROR\r\n"},
      {"GET ENTR=12,0",
       "\x02"
       "ENTR=12 UNIT=2 CONM=1000 COND=10\x03\r\n"},
      {"GET ENTR=12,1",
       "\x02"
       "ENTR=12 INIT=123.5 NUMB=1\x03\r\n"},
      {"GET ENTR=12,2",
       "\x02"
       "ENTR=12 TEXT=Hall, 2nd floor\x03\r\n"},
      {"GET ENTR=12,3", "ERROR\r\n"},
      {"GET ENTR=5,0", "NO ENTRY\r\n"},
      {"SET ENTR=12", "OK\r\n"},  // an entry that exists keeps its values
      {"GET ENTR=12,0",
       "\x02"
       "ENTR=12 UNIT=2 CONM=1000 COND=10\x03\r\n"},
      // Sorted by user number (the order it starts with), then by address.
      {"SET SORT", "OK\r\n"},
      {"GET ADDR",
       "\x02"
       "ADDR=12,7\x03\r\n"},
      {"SET SRTP=0", "OK\r\n"},
      {"SET SORT", "OK\r\n"},
      {"GET ADDR",
       "\x02"
       "ADDR=7,12\x03\r\n"},
      {"SET SRTP=2", "ERROR\r\n"},
      {"SET TIME=07:05", "OK\r\n"},
      {"SET TIME=24:00", "ERROR\r\n"},
      {"SET DATE=06/12/26", "OK\r\n"},
      {"SET DATE=29/02/26", "ERROR\r\n"},
      {"SET REFR=07", "OK\r\n"},
      {"SET REFR=31", "ERROR\r\n"},
      {"SET IDEN=1234567", "ERROR\r\n"},
      {"SET IDEN=12345678", "OK\r\n"},
      {"SET LOCK", "OK\r\n"},
      {"SET READ", "OK\r\n"},
      {"GET MAIN",
       "\x02"
       "KORVEX ID=12345678 DATE=06/12/26 TIME=07:05 ENTRIES=2 SORT=0 REFR=07 LOCK=1\x03\r\n"},
      {"GET SERV",
       "\x02"
       "SERVICE FW=1.00 READOUTS=1 SORTTABLE=2\x03\r\n"},
      {"DEL ENTR=12", "OK\r\n"},
      {"DEL ENTR=12", "NO ENTRY\r\n"},
      {"GET ADDR",
       "\x02"
       "ADDR=7\x03\r\n"},  // the sort table went with the entry
      {"SET UNLK", "OK\r\n"},
      {"GET MAIN=1", "ERROR\r\n"},
      {"SET XXXX", "ERROR\r\n"},
      {"get main", ""},  // not a command of its own: no answer
      {"GET\rMAIN", ""},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(kvx.Answer(step.command), QByteArray(step.answer)) << step.command;
  }
}

class SimConcentratorOnTheLine : public ::testing::Test {
 protected:
  SimConcentratorOnTheLine() {
    Network network = DefaultNetwork();
    bus.Devices() = network.devices;
    bus.Kvx() = network.concentrator;
    link.Open("SIM", LineSettings{2400, Parity::Even, 8, 1});
  }

  // Writes the bytes and collects what arrives within `ms`.
  QByteArray Send(const QByteArray& bytes, int ms = 1000) {
    link.WriteText(bytes);
    clock.Advance(ms);
    return link.ReadAvailable();
  }

  FakeClock clock;
  Bus bus;
  SimLink link{bus, clock, clock};
};

// A command has no end mark: it ends when the line has been quiet for five
// characters, and the answer starts two characters later, as a device's does.
TEST_F(SimConcentratorOnTheLine, AnswersWhenTheLineFallsQuietAfterTheCommand) {
  std::vector<qint64> events;
  link.OnRxChar = [&](int) { events.push_back(clock.MonoNs()); };
  link.WriteText("SET ENTR=12");
  const qint64 c = bus.CharNs();
  clock.Advance(1000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), ((11 + 5 + 2) * c + 999999) / 1000000 * 1000000);
  EXPECT_EQ(link.ReadAvailable(), "OK\r\n");
  EXPECT_EQ(bus.Kvx()->entries.count(12), 1u);
}

// The meters take no part in the concentrator's talk, and it none in theirs.
TEST_F(SimConcentratorOnTheLine, MetersAndConcentratorIgnoreEachOthersTraffic) {
  const QByteArray reply = Send(Hex("10 5B 05 60 16"));
  EXPECT_EQ(reply.size(), 27);
  EXPECT_EQ(HexOf(reply.left(1)), "68");
  // "hhhh" reads to a meter as the start of a long frame of 68h bytes; once
  // the concentrator has taken it as its text the meters have forgotten it
  // and answer the next request.
  EXPECT_EQ(Send("SET ENTR=5"), "OK\r\n");
  EXPECT_EQ(Send("SET TEXT=5,hhhh"), "OK\r\n");
  EXPECT_EQ(Send(Hex("10 5B 05 60 16")).size(), 27);
  EXPECT_EQ(bus.Kvx()->entries.at(5).text, "hhhh");
  // A selection frame is long, and holds printable bytes: still no answer
  // from the concentrator.
  EXPECT_EQ(HexOf(Send(Hex("68 0B 0B 68 53 FD 52 99 02 00 42 FF FF FF FF 7B 16"))), "E5");
  EXPECT_EQ(HexOf(Send(Hex("10 40 FD 3D 16"))), "E5");
}

// The console reads the count an event announced; bytes that came in while
// it handled the event are announced again rather than left in the queue,
// where a line's LF would wait for the next answer.
TEST_F(SimConcentratorOnTheLine, BytesLeftByAReadOfTheAnnouncedCountAreAnnouncedAgain) {
  QByteArray read;
  link.OnRxChar = [&](int count) {
    clock.Pause(5);  // a character arrives while the handler works
    QByteArray chunk(count, '\0');
    chunk.resize(link.ReadInto(chunk.data(), count));
    read += chunk;
  };
  link.WriteText("SET ENTR=12");
  clock.Advance(1000);
  EXPECT_EQ(read, "OK\r\n");
}

TEST(SimConcentratorNetwork, FileDescribesTheConcentratorAndItsEntries) {
  const Network fromFile = LoadNetwork(TARVIO_SIM_NETWORKS_DIR "/default.json");
  ASSERT_TRUE(fromFile.concentrator.has_value());
  EXPECT_TRUE(fromFile.concentrator == DefaultNetwork().concentrator);
  EXPECT_FALSE(ParseNetwork(R"({"devices": []})").concentrator.has_value());

  const Network network = ParseNetwork(R"({"devices": [], "concentrator": {
      "id": "00000042", "sort": "address", "refresh": 7, "locked": true,
      "entries": [{"address": 3, "unit": "1", "number": "12", "text": "Küche"},
                  {"address": 9}]}})");
  const Concentrator& kvx = *network.concentrator;
  EXPECT_EQ(kvx.id, 42u);
  EXPECT_EQ(kvx.sortOrder, "0");
  EXPECT_EQ(kvx.refresh, "07");
  EXPECT_TRUE(kvx.locked);
  ASSERT_EQ(kvx.entries.size(), 2u);
  EXPECT_EQ(kvx.entries.at(3).unit, "1");
  EXPECT_EQ(kvx.entries.at(3).number, "12");
  EXPECT_EQ(kvx.entries.at(3).text,
            "K\xFC"
            "che");  // as the line carries it
  EXPECT_EQ(kvx.entries.at(9), Concentrator::Entry{});

  auto errorOf = [](const char* concentrator) {
    try {
      ParseNetwork(QByteArray(R"({"devices": [], "concentrator": )") + concentrator + "}");
    } catch (const Error& e) {
      return e.Text();
    }
    return QString("no error");
  };
  EXPECT_EQ(errorOf(R"({"id": "1234"})"),
            R"(concentrator: "id" must be a string of 8 decimal digits)");
  EXPECT_EQ(errorOf(R"({"id": "12345678", "baud": 2400})"),
            R"(concentrator: "baud" is not a member of the concentrator)");
  EXPECT_EQ(errorOf(R"({"id": "12345678", "refresh": 3})"),
            R"(concentrator: "refresh" must be a whole number of seconds from 4 to 30)");
  EXPECT_EQ(errorOf(R"({"id": "12345678", "entries": [{"address": 3}, {"address": 3}]})"),
            R"(concentrator: "entries[2]" repeats an address)");
  EXPECT_EQ(errorOf(R"({"id": "12345678", "entries": [{"address": 3, "unit": "kWh"}]})"),
            R"(concentrator: "entries[1]" "unit" is not a value the concentrator takes)");
  EXPECT_EQ(errorOf(R"({"id": "12345678", "entries": [{"address": 251}]})"),
            R"(concentrator: "entries[1]" needs "address" from 1 to 250)");
}

}  // namespace
}  // namespace tarvio::sim
