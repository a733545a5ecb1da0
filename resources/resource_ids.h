// Identifiers of the resources the Windows executable carries; shared by the resource script
// and the code that loads them, so it holds only preprocessor definitions.
#ifndef TOLVENAR_RESOURCES_RESOURCE_IDS_H_
#define TOLVENAR_RESOURCES_RESOURCE_IDS_H_

// The lowest number: the icon Explorer shows for the file.
#define TOLVENAR_ICON_ID 1

#endif  // TOLVENAR_RESOURCES_RESOURCE_IDS_H_
