#pragma once

namespace quillar {

/// The steps of a run. Each step is a function that does its work and names the next.
enum class Step {
  ReadConfiguration,
  CaptureListing,
  PrepareIndex,
  SeedIndex,
  OpenFileList,
  OpenListing,
  ReadListingLine,
  ParseListingLine,
  CheckDuplicate,
  TestArchive,
  ProbeArchive,
  ActOnVerdict,
  RejectArchive,
  ExtractDescription,
  ReadDescription,
  CollectDescription,
  WriteListingRecord,
  HandleMissingDescription,
  WritePlaceholderRecord,
  CopyArchive,
  AppendToIndex,
  FinishArchive,
  FinalCleanUp,
  End,
};

}  // namespace quillar
