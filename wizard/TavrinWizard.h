// TavrinWizard: the first-run start-up wizard.
#pragma once
