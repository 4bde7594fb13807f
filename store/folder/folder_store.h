#pragma once

#include "store/station_store.h"

namespace store {

class CBusStorage;
class CDeskLock;
class CDeskRegistration;
class CFolderLock;
class CFolderWatch;

// The station in the working directory: a bus file per bus, the journal, the folder's lock, the
// desks' lock and registrations, the archive of the days put away.
class CFolderStore final : public CStationStore {
public:
    CFolderStore();
    ~CFolderStore() override;

    std::optional<std::string> openDesk() override;
    StartUp startUp(std::span<bus::CBus* const> buses) override;
    FirstRun makeStation(std::span<bus::CBus* const> buses) override;
    std::string placeOf(const bus::CBus& bus) const override;

    Refresh refresh(bus::CBus& bus) override;
    bool takesChanges(const bus::CBus& bus) const override;
    ChangeStart startChange(bus::CBus& bus, bus::SeatChange::Kind kind) override;
    CommitResult commit(bus::CBus& bus, const bus::SeatChange& change) override;
    std::vector<FileProblem> shutDown(std::span<bus::CBus* const> buses) override;

    int changesDescriptor() const override;
    bool takeChanges(const bus::CBus& shown) override;

    std::vector<OpenDesk> openDesks() const override;
    std::optional<std::string> stationAbsence() const override;
    FileProblem readRecordsOfDay(std::string_view day, CDayRecordReader& reader) override;
    NewDayReport startNewDay() override;

private:
    // Made by openDesk, in this order, and let go in the reverse one.
    std::unique_ptr<CFolderLock> folder;
    std::unique_ptr<CDeskLock> deskLock;
    std::unique_ptr<CDeskRegistration> registration;
    std::unique_ptr<CBusStorage> storage;
    std::unique_ptr<CFolderWatch> watch;
};

} // namespace store
