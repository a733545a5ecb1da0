// The program's entry: it hands its project to the forms run time, which never comes back.
#include "form1_project.h"

int main() { tolvenar::RuntimeMain(tolvenar::form1_project()); }
