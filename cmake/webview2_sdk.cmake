# The WebView2 SDK of the Windows build: the NuGet package restored once into the build tree by the
# machine's .NET SDK, from dotnet's own configured package sources. Nothing of it is committed.
#
# Gives:
#   WENDRA_WEBVIEW2_SDK_FOUND    ON when the headers and the loader are there
#   webview2_sdk                 INTERFACE target: WebView2.h, WebView2EnvironmentOptions.h and the
#                                shim folder with EventToken.h (mingw-w64 spells it eventtoken.h)
#   WENDRA_WEBVIEW2_LOADER_DLL   the real x64 WebView2Loader.dll
# Without dotnet (or when the restore fails) configure says so on one line and the web-view parts
# are skipped.

set(WENDRA_WEBVIEW2_VERSION 1.0.2903.40)
set(WENDRA_WEBVIEW2_SDK_FOUND OFF)
set(webview2_packages ${CMAKE_BINARY_DIR}/nuget)
set(webview2_root ${webview2_packages}/microsoft.web.webview2/${WENDRA_WEBVIEW2_VERSION}/build/native)

function(wendra_restore_webview2_sdk)
  find_program(WENDRA_DOTNET dotnet)
  if(NOT WENDRA_DOTNET)
    message(STATUS "WebView2 SDK: no dotnet on this machine, the web-view parts are skipped")
    return()
  endif()
  # The project only carries the download; its target framework is the installed SDK's own, so the
  # restore fetches nothing else.
  execute_process(COMMAND ${WENDRA_DOTNET} --version OUTPUT_VARIABLE dotnet_version
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE version_result ERROR_QUIET)
  if(version_result EQUAL 0 AND dotnet_version MATCHES "^([0-9]+)\\." AND CMAKE_MATCH_1 GREATER_EQUAL 5)
    set(framework net${CMAKE_MATCH_1}.0)
  else()
    set(framework netstandard2.0)
  endif()
  set(project_dir ${CMAKE_BINARY_DIR}/webview2-restore)
  file(WRITE ${project_dir}/webview2-restore.csproj
"<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup>
    <TargetFramework>${framework}</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageDownload Include=\"Microsoft.Web.WebView2\" Version=\"[${WENDRA_WEBVIEW2_VERSION}]\" />
  </ItemGroup>
</Project>
")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            ${WENDRA_DOTNET} restore ${project_dir}/webview2-restore.csproj --packages ${webview2_packages}
    RESULT_VARIABLE restore_result OUTPUT_VARIABLE restore_output ERROR_VARIABLE restore_output)
  if(NOT restore_result EQUAL 0)
    string(REGEX MATCH "[^\n]*error[^\n]*" first_error "${restore_output}")
    message(STATUS "WebView2 SDK: dotnet restore failed, the web-view parts are skipped (${first_error})")
  endif()
endfunction()

if(NOT EXISTS ${webview2_root}/include/WebView2.h OR NOT EXISTS ${webview2_root}/x64/WebView2Loader.dll)
  wendra_restore_webview2_sdk()
endif()

if(EXISTS ${webview2_root}/include/WebView2.h AND EXISTS ${webview2_root}/x64/WebView2Loader.dll)
  set(WENDRA_WEBVIEW2_SDK_FOUND ON)
  set(WENDRA_WEBVIEW2_LOADER_DLL ${webview2_root}/x64/WebView2Loader.dll)
  # WebView2.h includes "EventToken.h"; mingw-w64's header of that name is lower case.
  set(webview2_shim ${CMAKE_BINARY_DIR}/webview2-shim)
  if(NOT EXISTS ${webview2_shim}/EventToken.h)
    file(WRITE ${webview2_shim}/EventToken.h "#include <eventtoken.h>\n")
  endif()
  if(NOT TARGET webview2_sdk)
    add_library(webview2_sdk INTERFACE)
    target_include_directories(webview2_sdk SYSTEM INTERFACE ${webview2_root}/include ${webview2_shim})
  endif()
  message(STATUS "WebView2 SDK ${WENDRA_WEBVIEW2_VERSION}: ${webview2_root}")
endif()
