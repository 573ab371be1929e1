#include "install/install_plan.h"

#include <gtest/gtest.h>

#include "catalog/disc_catalog.h"
#include "selection/title_list.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/install/destination_cases.h"

namespace qob {
namespace {

using testing::DestinationCase;
using testing::DestinationLayout;
using testing::TempFolder;

// Every way of installing takes its destination from this plan, so its refusals are the ones the menu (in its own
// process or through unzip32), qobcat install and F4 give.
TEST(PlanInstall, RefusesFoldersNoInstallationMayWriteInto) {
  TempFolder root;
  const DestinationLayout layout(root.path());
  const std::unique_ptr<Disc> disc = OpenMenuFolder(layout.menu);
  for (const DestinationCase& c : testing::DestinationCases(root.path(), layout)) {
    SCOPED_TRACE(c.name + ": \"" + c.destino + "\"");
    const Result<InstallJob> job = PlanInstall(*disc, "..\\JUEGOS\\JUEGO.ZIP", c.destino, layout.home);
    const Result<std::filesystem::path> folder = PlanDestination(*disc, c.destino, layout.home);
    if (c.refusal.empty()) {
      ASSERT_TRUE(job.ok()) << job.error().Message();
      EXPECT_EQ(job->destination, c.lands_in);
      ASSERT_TRUE(folder.ok());
      EXPECT_EQ(*folder, c.lands_in);
    } else {
      ASSERT_FALSE(job.ok()) << job->destination;
      EXPECT_EQ(job.error().Message(), "No se pudo instalar JUEGO.ZIP: " + c.refusal);
      EXPECT_EQ(job.error().kind, ErrorKind::kBadDestination);
      ASSERT_FALSE(folder.ok());
      EXPECT_EQ(folder.error().reason, c.refusal);
    }
  }
}

// The proposal for a file name that begins with a dot is "C:\" alone: home itself, refused at install time.
TEST(PlanInstall, TheProposalOfADotFileNameIsRefusedAsHome) {
  TempFolder root;
  const DestinationLayout layout(root.path());
  TitleStore store;
  ASSERT_FALSE(LoadCatalogFromDisc(store, *OpenMenuFolder(layout.menu)).has_value());
  ASSERT_EQ(store.RecordCount(), 2);
  const std::string proposal = ProposedDestination(store, 1);
  ASSERT_EQ(proposal, "C:\\");
  const Result<InstallJob> job = PlanInstall(*OpenMenuFolder(layout.menu), store, 1, proposal, layout.home);
  ASSERT_FALSE(job.ok());
  EXPECT_EQ(job.error().Message(), "No se pudo instalar .ZIP: la carpeta de destino no puede ser la carpeta personal");
}

}  // namespace
}  // namespace qob
