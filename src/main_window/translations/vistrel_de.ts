<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>API</name>
    <message>
        <source>Metal Roughness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear-coat Roughness</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MISC</name>
    <message>
        <source>Editing %1 camera</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VAboutDialog</name>
    <message>
        <source>Version %1.%2.%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disclaimers</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VAdvancedPage</name>
    <message>
        <source>Advanced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fast realtime updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphics effects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use gloss instead of roughness for materials.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link materials of duplicate parts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Respect animation ordering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output window memory limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live Linking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled Live Linking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live Linking Network Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic proxy detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SOCKS v5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable proxy authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The information level to display and onwards.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display log window on critical errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>History back buffer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>entries</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VCameraListItemDelegate</name>
    <message>
        <source>Camera Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera names cannot be empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Exists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera %1 already exists.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VCameraListWidget</name>
    <message>
        <source>Toggle Lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VCameraPage</name>
    <message>
        <source>(unsaved)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Viewset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove current camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save current camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position and Orientation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spherical</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Absolute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Azimuth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inclination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Twist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Direction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Z</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select &quot;Look at&quot; Point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Front</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Orientation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Halves</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thirds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quarters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stay Above Ground</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lens Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perspective</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orthographic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Field of View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ground Grid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lens Effects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Depth of Field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select &quot;Point of Focus&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Focus Distance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F-stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Effects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bloom Intensity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bloom Radius</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vignetting Strength</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to add camera %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Viewset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Exists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera %1 already exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera names cannot be empty.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VCameraProperties</name>
    <message>
        <source>Make Active</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please specify a valid name for the object.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Exists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera %1 already exists.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VCentralWidget</name>
    <message>
        <source>Cannot enable stereoscopic rendering.
Please enable OpenGL quad buffering on your graphics card.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VColorDialog</name>
    <message>
        <source>Select Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VColorLibrary</name>
    <message>
        <source>Could not open file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Vistrel color library type.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Vistrel color library version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The color package %1 is damaged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A color package holds at most %1 colors.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VColorLibraryItem</name>
    <message>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VColorManagementPage</name>
    <message>
        <source>Gamma correct color dialog selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gamma correct color library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Color Management</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ICC profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ICC profile (*.icc *.icm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color Management</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VColorWidget</name>
    <message>
        <source>Save to Color Library...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VConfigurationContext</name>
    <message>
        <source>Insufficient permissions for internal downloads folder: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Both user and group requires read/write access permissions. This will yield problems during runtime until it is fixed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not create internal downloads folder: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insufficient permissions to complete operation. This will yield problems during runtime until it is fixed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VConfigureFolders</name>
    <message>
        <source>Configure Folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder could not be found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to remove the folder?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select one folder to be the default folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only one folder can be default.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VContext</name>
    <message>
        <source>Could not find Loft Bay DLL!
Should be at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loft Bay DLL is invalid!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not load Loft Bay DLL!
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not resolve entry version function in Loft Bay DLL!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incompatible version of Loft Bay DLL!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Got version %1 but needed version %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not resolve entry function in Loft Bay DLL!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not initialize Loft Bay context from DLL!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VCorvexColorTweaker</name>
    <message>
        <source>Color Tweaker</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VCreateSceneSetDialog</name>
    <message>
        <source>Add Scene Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene set name already exists. Please choose another name.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VDeleteItemsDialog</name>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VDisclaimerDialog</name>
    <message>
        <source>Vistrel Disclaimers</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VDockWidgetHeader</name>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Float</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VDoneControl</name>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VDontShowAgainDialog</name>
    <message>
        <source>Don&apos;t show this again</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VDragAndDropDialog</name>
    <message>
        <source>Texture Map Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bump</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Specular</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add label</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VEaseChooser</name>
    <message>
        <source>Linear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ease In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ease Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ease In/Out</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VEditFolder</name>
    <message>
        <source>Edit Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder name cannot be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VEnvironmentPage</name>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDRI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit or Create New Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reload Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDRI Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotation:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lighting Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backplate Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Backplate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reload Backplate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Backplate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adjust Brightness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Match Perspective</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calculate perspective</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ground</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ground Shadows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shadow Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ground Reflections</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flatten Ground</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ground Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Backplate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error Loading HDR Light Studio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occurred loading the HDR Light studio, please reinstall HDRLS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error Loading HDRI Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occurred loading the HDRI editor. Please restart Vistrel to see if this resolves the problem. If the problem persists, please contact Tarvik.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDRI Editor</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VExportDialog</name>
    <message>
        <source>Vistrel Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No subdivision</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal subdivision</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adaptive subdivision</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop subdivision based on edge lengths</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edge length of exported model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop subdivision based on polycount</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model scale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export units</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>INCHES</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>M</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X Size : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y Size : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Z Size : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inches</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VFolderPage</name>
    <message>
        <source>Specify location for all folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customize each folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resources</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Textures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backplates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Environments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Materials</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renderings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scenes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Animations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Material Templates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click on a folder button to add a shared folder or to change folder location for a specific resource.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create new folder: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes to folder preferences are not updated until Vistrel is restarted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Would you like to restart now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folders</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VGeneralPage</name>
    <message>
        <source>Never</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>15 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>30 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>45 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5 minute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>15 minute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>30 minute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show news window at application start up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adjust aspect ratio to backplate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause Realtime Render after:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screenshots</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask where to save each screenshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save a camera with each screenshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Material Environment Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup versions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup versions by enabling serialized saves. Every time you save, you make a new revision.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup history depth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistrel Cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notify when an import starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows a dialog with information about the import.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notify when an import finishes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows a dialog that explains where to find the imported items.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Cache</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear general cache</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear application cache</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note that the size of the empty application cache database can take up around 10-100 KB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max disk cache:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not logged in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Environment Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logged in as %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cache: %1 (general: %2, application: %3)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VHotkeyDialog</name>
    <message>
        <source>Vistrel Hotkeys</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tumble</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LMB Drag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MMB Drag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dolly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt + RMB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Focal Length Zoom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt + Mouse Wheel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perspective</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt + RMB Drag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select &quot;Look At&quot; Point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt + </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RMB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tilt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mouse Wheel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brightness Large Change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up/Down Arrows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brightness Small Change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left/Right Arrows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotate Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset Environment Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background Mode: Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background Mode: Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background Mode: Backplate Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>B</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flatten Ground</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>G</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Light Sources</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>L</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Project As</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Backplate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Render</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add to queue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Project Menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spacebar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>M</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>T</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Ribbon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>R</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VistrelVR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>V</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Hotkey List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Heads-Up Display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Full Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Presentation Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Next Model Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marque Select</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Coordinate Legend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Materials</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Material</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Double Click LMB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Material</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LMB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply Selected Material</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply Copy of Material</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Realtime</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Performance Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt + P</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Self Shadows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Global Illumination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selection Outlines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle NURBS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Animation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Timeline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VImageCompareDialog</name>
    <message>
        <source>Old</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do this for all items</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare the two items</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No preview available..</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size: %1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dimensions: %1x%2 px</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VInterfacePage</name>
    <message>
        <source>Brightest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brighter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bright</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Darker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Darkest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Never</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>triangles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selection Outlines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable this feature on slower systems</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use CPU for selection outlines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable this if object highlight is instable on your GPU.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistrel 2 style material paste/link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Include camera movements in the undo stack</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reverse camera distance scrolling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable sub menus in the realtime view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show in-project material list under Material properties tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Experimental features</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Theme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background brightness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable outline for large models</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3Dconnexion Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3D mouse sensitivity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restrict to dominant axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invert Axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please restart Vistrel to change to language.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes to preferences are not updated until Vistrel is restarted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Would you like to restart now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VLightIntensityWidget</name>
    <message>
        <source>Watt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lumen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Power</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VLoadingProgressDialog</name>
    <message>
        <source>Initializing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VLogContext</name>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Critical</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fatal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Debug</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VLogWindow</name>
    <message>
        <source>Vistrel Log Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The entries of the log will be colored according to their importance:
warning messages are yellow, critical messages are red
and fatal messages are black.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show this window on critical errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save log to file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log file (*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write log to file %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VMainToolBar</name>
    <message>
        <source>Vistrel Cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Animation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Render</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Materials</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Environments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backplates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Textures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Material</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Small</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VMainWindow</name>
    <message>
        <source>Network Realtime Rendering Enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistrel Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistrel is not set up correctly.
Please reinstall.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not find the resources for Vistrel.
Please locate the root folder with the resources.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please locate the root folder with the resources for Vistrel %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is invalid. Please choose another folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Vistrel?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to save your changes?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to quit Vistrel?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Camera</source>
        <translation>&amp;Kamera</translation>
    </message>
    <message>
        <source>Cameras</source>
        <translation>Kameras</translation>
    </message>
    <message>
        <source>Lock Camera</source>
        <translation>Kamera sperren</translation>
    </message>
    <message>
        <source>Add Camera</source>
        <translation>Kamera hinzufügen</translation>
    </message>
    <message>
        <source>Add Viewset</source>
        <translation>Ansichtssatz hinzufügen</translation>
    </message>
    <message>
        <source>Perspective</source>
        <translation>Perspektivisch</translation>
    </message>
    <message>
        <source>Orthographic</source>
        <translation>Orthografisch</translation>
    </message>
    <message>
        <source>Stay Above Ground</source>
        <translation>Über dem Boden bleiben</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>Raster</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Halves</source>
        <translation>Hälften</translation>
    </message>
    <message>
        <source>Thirds</source>
        <translation>Drittel</translation>
    </message>
    <message>
        <source>Quarters</source>
        <translation>Viertel</translation>
    </message>
    <message>
        <source>Ground Grid</source>
        <translation>Bodenraster</translation>
    </message>
    <message>
        <source>Next Camera</source>
        <translation>Nächste Kamera</translation>
    </message>
    <message>
        <source>Downloading!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Environment</source>
        <translation>Umgebung</translation>
    </message>
    <message>
        <source>HDRI Editor...</source>
        <translation>HDRI-Editor...</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Hintergrund</translation>
    </message>
    <message>
        <source>Lighting Environment</source>
        <translation>Beleuchtungsumgebung</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Backplate Image</source>
        <translation>Hintergrundbild</translation>
    </message>
    <message>
        <source>Ground Shadows</source>
        <translation>Bodenschatten</translation>
    </message>
    <message>
        <source>Ground Reflections</source>
        <translation>Bodenreflexionen</translation>
    </message>
    <message>
        <source>Flatten Ground</source>
        <translation>Boden abflachen</translation>
    </message>
    <message>
        <source>Match Backplate...</source>
        <translation>An Hintergrundbild anpassen...</translation>
    </message>
    <message>
        <source>Open Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Backplate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export to OBJ File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OBJ (*.obj)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export to ZPR is not available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export to 3d print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Meter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Centimeter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Millimeter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> undefined unit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Scene Units</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to clear the geometry?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Geometry</source>
        <translation>Geometrie entfernen</translation>
    </message>
    <message>
        <source>Add Geometry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ground Plane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login or register to access Vistrel Cloud.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistrel Cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;New...</source>
        <translation>&amp;Neu...</translation>
    </message>
    <message>
        <source>&amp;Import...</source>
        <translation>&amp;Importieren...</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>Open Recent</source>
        <translation>Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>File %1</source>
        <translation>Datei %1</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>Save Package...</source>
        <translation>Paket speichern...</translation>
    </message>
    <message>
        <source>Revision Manager...</source>
        <translation>Revisionsverwaltung...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen...</translation>
    </message>
    <message>
        <source>&amp;Render</source>
        <translation>&amp;Rendern</translation>
    </message>
    <message>
        <source>Pause Realtime Render</source>
        <translation>Echtzeit-Rendering anhalten</translation>
    </message>
    <message>
        <source>Performance Mode</source>
        <translation>Leistungsmodus</translation>
    </message>
    <message>
        <source>Save Screenshot</source>
        <translation>Bildschirmfoto speichern</translation>
    </message>
    <message>
        <source>Realtime Network</source>
        <translation>Echtzeit-Netzwerk</translation>
    </message>
    <message>
        <source>Add to Queue</source>
        <translation>Zur Warteschlange hinzufügen</translation>
    </message>
    <message>
        <source>Render</source>
        <translation>Rendern</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>&amp;Export to OBJ...</source>
        <translation>Als &amp;OBJ exportieren...</translation>
    </message>
    <message>
        <source>&amp;Export to ZPR...</source>
        <translation>Als &amp;ZPR exportieren...</translation>
    </message>
    <message>
        <source>&amp;Export to STL...</source>
        <translation>Als &amp;STL exportieren...</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Show Fullscreen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Presentation Mode</source>
        <translation>Präsentationsmodus</translation>
    </message>
    <message>
        <source>Heads-Up Display</source>
        <translation>Head-up-Display</translation>
    </message>
    <message>
        <source>Show Coordinate Legend</source>
        <translation>Koordinatenlegende anzeigen</translation>
    </message>
    <message>
        <source>Selection Outlines</source>
        <translation>Auswahlumrisse</translation>
    </message>
    <message>
        <source>Show Light Sources</source>
        <translation>Lichtquellen anzeigen</translation>
    </message>
    <message>
        <source>Stereoscopic Settings</source>
        <translation>Stereoskopie-Einstellungen</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Fenster</translation>
    </message>
    <message>
        <source>Show Toolbar</source>
        <translation>Werkzeugleiste anzeigen</translation>
    </message>
    <message>
        <source>Show Ribbon</source>
        <translation>Menüband anzeigen</translation>
    </message>
    <message>
        <source>Enable Docking</source>
        <translation>Andocken erlauben</translation>
    </message>
    <message>
        <source>Dock Windows</source>
        <translation>Andockfenster</translation>
    </message>
    <message>
        <source>Vistrel Cloud...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Scene</source>
        <translation>Szene</translation>
    </message>
    <message>
        <source>Material</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Realtime Settings</source>
        <translation>Echtzeit-Einstellungen</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Bibliothek</translation>
    </message>
    <message>
        <source>Library...</source>
        <translation>Bibliothek...</translation>
    </message>
    <message>
        <source>Colors...</source>
        <translation>Farben...</translation>
    </message>
    <message>
        <source>Environments...</source>
        <translation>Umgebungen...</translation>
    </message>
    <message>
        <source>Backplates...</source>
        <translation>Hintergrundbilder...</translation>
    </message>
    <message>
        <source>Textures...</source>
        <translation>Texturen...</translation>
    </message>
    <message>
        <source>Materials...</source>
        <translation>Materialien...</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>Animation</translation>
    </message>
    <message>
        <source>VistrelVR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Material Templates</source>
        <translation>Materialvorlagen</translation>
    </message>
    <message>
        <source>Stylesheet Editor...</source>
        <translation>Stylesheet-Editor...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Handbuch</translation>
    </message>
    <message>
        <source>Online Manual</source>
        <translation>Online-Handbuch</translation>
    </message>
    <message>
        <source>Hot Keys Overview...</source>
        <translation>Tastenkürzel...</translation>
    </message>
    <message>
        <source>Learning</source>
        <translation>Lernen</translation>
    </message>
    <message>
        <source>Tutorials</source>
        <translation>Anleitungen</translation>
    </message>
    <message>
        <source>Webinars</source>
        <translation>Webinare</translation>
    </message>
    <message>
        <source>Quicktips</source>
        <translation>Kurztipps</translation>
    </message>
    <message>
        <source>Disclaimers</source>
        <translation>Hinweise</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Nach Aktualisierungen suchen...</translation>
    </message>
    <message>
        <source>Log...</source>
        <translation>Protokoll...</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über Vistrel</translation>
    </message>
    <message>
        <source>Save Package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistrel Package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not find the following file:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you wish to continue to save the package?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These files share a file name; the package keeps bare names, so only one of them is found when the package is opened:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compressing to archive package %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The package could not be written to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy files to content folder or keep them in a single folder?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep files in a single folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extracting files from package %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screenshot filename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JPEG (*.jpg);;PNG (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screenshot could not be written to disk.
Please check the folder %1 for write permissions.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistrel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not save screenshot. Try to change the screenshot format to PNG.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved screenshot to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last modified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read data from</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsupported version. You need a newer version of Vistrel to open </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> is not a valid BIP file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error opening </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to save your changes to the current scene?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No importer is available for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save BIP file as</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BIP files (*.bip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to keep revision: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scene could not be saved to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistrel is saving the scene. Please wait until the save has finished.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Formats</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene Sets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Scene Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous Scene Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Resolution Presets</source>
        <translation>Auflösungsvorgaben</translation>
    </message>
    <message>
        <source>Lock Aspect</source>
        <translation>Seitenverhältnis sperren</translation>
    </message>
    <message>
        <source>Lock Resolution</source>
        <translation>Auflösung sperren</translation>
    </message>
    <message>
        <source>Self Shadows</source>
        <translation>Eigenschatten</translation>
    </message>
    <message>
        <source>Global Illumination</source>
        <translation>Globale Beleuchtung</translation>
    </message>
    <message>
        <source>Ground Illumination</source>
        <translation>Bodenbeleuchtung</translation>
    </message>
    <message>
        <source>Focused Caustics</source>
        <translation>Fokussierte Kaustiken</translation>
    </message>
    <message>
        <source>Render NURBS</source>
        <translation>NURBS rendern</translation>
    </message>
    <message>
        <source>Motion Blur</source>
        <translation>Bewegungsunschärfe</translation>
    </message>
    <message>
        <source>Show normal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsupported version. You need a newer version of Vistrel to open this file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is not a valid BIP file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test imports are not available in this build</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VMainWindowDrops</name>
    <message>
        <source>Color</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VNode</name>
    <message>
        <source>mirror</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VOptionsToolBar</name>
    <message>
        <source>Options toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause Render</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous / Next Scene Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous / Next Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPU</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single Core</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Cores</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All %1 Cores</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Cores</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tumble Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pan Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dolly Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Persp.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perspective</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Material Template</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDRI Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NURBS Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Performance Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VistrelVR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Return to link application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlock Camera</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VPlugin</name>
    <message>
        <source>Generic Plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Environment Plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data Integration Plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Input Device Plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Provides settings dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit HDR image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add highlight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adds menu item to program menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adds menu item to context menus of items in the Rendering tab in the Library window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Provides a proxy for camera manipulation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import model through URI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Performs action on post scene save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Performs action on post package save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None specified</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VPluginContext</name>
    <message>
        <source>Version mismatch. Cannot load plugin %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot load plugin %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 will be enabled upon next start of Vistrel.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 will be disabled upon next start of Vistrel.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VPluginPage</name>
    <message>
        <source>Plugins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ID:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capabilities:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unloaded</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VPreferencesDialog</name>
    <message>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VProjectWindow</name>
    <message>
        <source>Project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VRealtimeContext</name>
    <message>
        <source>Click to select the camera &quot;look at&quot; point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to select the depth of field focus point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to position the label</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to position texture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Click adds highlight, click drag to position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click and drag to position diffuse highlight. (Ctrl+click for new)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to select helper object</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VRenderContext</name>
    <message>
        <source>Vistrel Startup Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not initialize Vistrel.
The startup file, startup.bip, is missing or unreadable.
Please reinstall Vistrel to correct this issue.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed initializing Vistrel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed initializing Vistrel. Incompatible render version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistrel requires a CPU that contains the SSE2 instruction set or better. You will not be able to run Vistrel on this machine. Contact Tarvik with any questions at </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed initializing Vistrel API</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is broken and contains invalid data. Loading blank scene instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsupported version. You need a newer release of Vistrel to open this file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not initialize Vistrel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VRevisionManager</name>
    <message>
        <source>Revision Manager</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Revision list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview revision</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete old revisions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Revert to selected version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No revisions available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Revisions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Revision %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Latest revision</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a revision to revert to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete all old revisions and only keep the latest?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VRoughnessWidget</name>
    <message>
        <source>Metal Gloss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear-coat Gloss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gloss</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VScaleWidget</name>
    <message>
        <source>Scale:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VScenePackage</name>
    <message>
        <source>The package could not be moved to its place.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive could not be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not open the package %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no scene in package %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not create a temporary folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not copy %1 to %2!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to extract %1.
Package may be corrupted.
Trying to continue..</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VScenePage</name>
    <message>
        <source>Parts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Materials</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Models</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cameras</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene Sets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene set name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename Scene Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene set name already exists. Please choose another name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Scene Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete the scene set?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Scene Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make Scene Set Active</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VSceneUnitsDialog</name>
    <message>
        <source>Set Scene Units</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You are about to change the unit used in the scene.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to convert to a new unit or do you want Vistrel to correlate the units in the scene as a new unit?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert scene units (For instance, 1%1 becomes %3%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Correlate scene units (For instance, 1%1 becomes 1%2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VSearchLineEdit</name>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VSettingsPage</name>
    <message>
        <source>Lock Aspect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock Resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adjustments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Presets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ray Bounces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indirect Bounces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shadow Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Self Shadows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Global Illumination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ground Illumination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Focused Caustics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Render NURBS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Motion Blur</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VStereoscopicDialog</name>
    <message>
        <source>Vistrel Stereoscopic Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stereoscopic rendering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eye distance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Stereoscopic Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please restart Vistrel to enable stereoscopic rendering.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart Vistrel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VTextIconTabBar</name>
    <message>
        <source>Icons Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icons Beside Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icons Above Text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VTextureButton</name>
    <message>
        <source>No
Texture
Loaded</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VTextureMapInputWidget</name>
    <message>
        <source>Reload texture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load new texture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete texture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blend with Color:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Texture:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VUndo</name>
    <message>
        <source>Resolution change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Effects change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New backplate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Node delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Node undelete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Node hide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Node show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Material change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Material assign</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Material link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Render layer change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Environment transformation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add animation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste animation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Animation change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Translate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Depth of Field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reorganize scene tree</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert scene units</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Correlate scene units</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene set delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pattern</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Zip</name>
    <message>
        <source>File exists. Choose new destination for extraction.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
